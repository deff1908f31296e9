// korvane on ports shared over the network: Debian's ser2net on 127.0.0.1
// exports a korvane-sim pseudo-terminal as an RFC 2217 port and as a raw
// TCP port, as a board farm's exporter does with its USB-serial adapters.
// Skipped, with the reason, where ser2net is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/port_server.h"

namespace korvane::e2e {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t state = seed;
  for (auto& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

std::string WriteImage(const ScopedTempDir& dir, const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir.File("image.bin");
  WriteFile(path, bytes);
  return path;
}

// A simulated part behind ser2net; the run's results once korvane is done.
class NetworkPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ser2net_ = FindSer2net();
    if (!ser2net_) {
      GTEST_SKIP() << "ser2net is not installed (tools/install-deps installs it)";
    }
  }

  // Starts korvane-sim with `sim_arguments` (plus --once) and ser2net for it.
  bool Start(std::vector<std::string> sim_arguments) {
    sim_arguments.push_back("--once");
    sim_ = SimProcess::Start(sim_arguments, milliseconds(60000));
    if (!sim_ || sim_->Device().empty()) {
      ADD_FAILURE() << "korvane-sim did not start";
      return false;
    }
    server_ = PortServer::Start(*ser2net_, sim_->Device());
    if (!server_) {
      ADD_FAILURE() << "ser2net did not listen";
      return false;
    }
    return true;
  }

  // Waits for the simulator's session to end with the connection.
  SimResults Finish() {
    const ProcessResult ended = sim_->Wait(milliseconds(10000));
    EXPECT_FALSE(ended.timed_out) << ended.err;
    return sim_->Results();
  }

  ScopedTempDir dir_;
  std::optional<std::string> ser2net_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<PortServer> server_;
};

// -control drives DTR and RTS through the server (SET-CONTROL): korvane
// sees no port without modem lines, and the download is verified.
TEST_F(NetworkPortTest, Lpc1768VerifiedDownloadWithControlOverRfc2217) {
  ASSERT_TRUE(Start({"--part=LPC1768"}));
  const std::vector<std::uint8_t> image = Pattern(9000, 27);
  const ProcessResult run = RunKorvane({"-bin", "-Verify", "-control", WriteImage(dir_, image),
                                        server_->Rfc2217Url(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "Download Finished and Verified correct")) << run.out;
  EXPECT_FALSE(Contains(run.out, "cannot drive the modem lines")) << run.out;
  const SimResults results = Finish();
  ASSERT_GE(results.flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin() + 32, image.end(), results.flash.begin() + 32));
  EXPECT_EQ(results.Lines("session").back(), "1 end valid=1 violations=0");
}

// The rate korvane asks for is set on the server's port: the simulator
// reads it off its device.
TEST_F(NetworkPortTest, RateSetOverTheNetworkReachesTheDevice) {
  ASSERT_TRUE(Start({"--part=LPC1768"}));
  const std::vector<std::uint8_t> image = Pattern(3000, 230);
  const ProcessResult run =
      RunKorvane({"-bin", WriteImage(dir_, image), server_->Rfc2217Url(), "230400", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const SimResults results = Finish();
  EXPECT_EQ(results.Lines("line"), std::vector<std::string>{"baud=230400"});
}

TEST_F(NetworkPortTest, AducDownloadOverRfc2217) {
  ASSERT_TRUE(Start({"--aduc"}));
  // Bytes 0xFF in the image travel escaped as IAC IAC.
  std::vector<std::uint8_t> image = Pattern(2000, 7026);
  image[100] = image[101] = 0xFF;
  const ProcessResult run = RunKorvane(
      {"-ADARM", "-bin", WriteImage(dir_, image), server_->Rfc2217Url(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const SimResults results = Finish();
  ASSERT_GE(results.flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), results.flash.begin()));
}

// A read back brings the flash's 0xFF bytes (erased flash) through the
// Telnet escaping intact.
TEST_F(NetworkPortTest, ReadBackOverRfc2217) {
  std::vector<std::uint8_t> flash(8192, 0xFF);
  const std::vector<std::uint8_t> code = Pattern(5000, 55);
  std::copy(code.begin(), code.end(), flash.begin());
  const std::string flash_in = dir_.File("flash-in.bin");
  std::ofstream(flash_in, std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()),
             static_cast<std::streamsize>(flash.size()));
  ASSERT_TRUE(Start({"--part=LPC1768", "--flash-in=" + flash_in}));
  const std::string out = dir_.File("read.bin");
  const ProcessResult run =
      RunKorvane({"-readback=0x0,8192", out, server_->Rfc2217Url(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  // The first 512 bytes lie under the boot ROM on a Cortex-M part: the file
  // holds 0xFF there.
  std::vector<std::uint8_t> expected = flash;
  std::fill_n(expected.begin(), 512, 0xFF);
  EXPECT_EQ(ReadBytes(out), expected);
  Finish();
}

// The device goes away in the middle of sector 0: ser2net closes the
// connection, korvane ends with status 30 and says so, and the vector
// block of sector 0 never reached flash.
TEST_F(NetworkPortTest, DroppedConnectionMidDownloadIsAPortGone) {
  ASSERT_TRUE(Start({"--part=LPC1768", "--hang-up-after=6000"}));
  const std::vector<std::uint8_t> image = Pattern(8000, 30);
  const ProcessResult run =
      RunKorvane({"-bin", WriteImage(dir_, image), server_->Rfc2217Url(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 30) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "COM-Port " + server_->Rfc2217Url() +
                                    " went away (Connection reset by peer): the connection to "
                                    "its server was closed\n"))
      << run.out;
  const SimResults results = Finish();
  // Sector 1 was written before the hang-up; sector 0 (erased first) not.
  ASSERT_GE(results.flash.size(), 8192U);
  EXPECT_TRUE(std::equal(image.begin() + 4096, image.end(), results.flash.begin() + 4096));
  EXPECT_TRUE(std::all_of(results.flash.begin(), results.flash.begin() + 4096,
                          [](std::uint8_t byte) { return byte == 0xFF; }));
  EXPECT_EQ(results.Lines("session").back(), "1 end valid=0 violations=0");
}

TEST_F(NetworkPortTest, RawTcpDownload) {
  ASSERT_TRUE(Start({"--part=LPC1768"}));
  const std::vector<std::uint8_t> image = Pattern(6000, 6);
  const ProcessResult run = RunKorvane(
      {"-bin", "-Verify", WriteImage(dir_, image), server_->TcpUrl(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const SimResults results = Finish();
  ASSERT_GE(results.flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin() + 32, image.end(), results.flash.begin() + 32));
}

// A raw TCP port has no modem lines: -control is refused before any
// connection is made (the simulator sees no session).
TEST_F(NetworkPortTest, RawTcpRefusesControl) {
  ASSERT_TRUE(Start({"--part=LPC1768"}));
  const ProcessResult run = RunKorvane({"-bin", "-control", WriteImage(dir_, Pattern(100, 1)),
                                        server_->TcpUrl(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 1);
  const std::string address = server_->TcpUrl().substr(6);
  EXPECT_TRUE(Contains(run.out, "-control: " + server_->TcpUrl() +
                                    " is a raw TCP connection without modem lines (DTR/RTS); use "
                                    "rfc2217://" +
                                    address + ", or -gpiorst<n> -gpioisp<n>\n"))
      << run.out;
  EXPECT_EQ(sim_->Results().Count("session"), 0U);
}

}  // namespace
}  // namespace korvane::e2e
