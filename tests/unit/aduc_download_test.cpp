// AnalogDevicesDownload over a real pseudo-terminal against a scripted
// ADuC70xx loader on the other side.
#include "aduc/aduc_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "aduc/aduc_packet.h"
#include "base/debug_output.h"
#include "unit/pty_pair.h"
#include "unit/simulated_aduc_loader.h"

namespace korvane {
namespace {

using testing::Bytes;
using testing::LoaderPacedSystem;
using testing::PacketReply;
using testing::PtyPair;
using testing::SimulatedAducLoader;
using testing::SyncReply;

constexpr std::size_t kWindow = 0x80000;

// The port as OpenSerialPort leaves it: raw, a read returns what is there.
void MakeRaw(const PtyPair& pty) {
  termios raw = pty.SlaveSettings();
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 1;
  tcsetattr(pty.Slave(), TCSANOW, &raw);
}

// Bytes that are neither erased flash nor the loader's initial 0x00.
Bytes TestImage(std::size_t length) {
  Bytes image(length);
  std::uint32_t state = 0x2545F491U ^ static_cast<std::uint32_t>(length);
  for (auto& byte : image) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return image;
}

class AducLoaderOnPty : public ::testing::Test {
 protected:
  // Large enough for the whole 512 KiB that an image may fill before the
  // remap takes over.
  static constexpr std::size_t kLoaderFlash = kWindow;

  AducLoaderOnPty()
      : loader_(pty_.Master(), kLoaderFlash), system_(loader_), system_override_(system_) {
    MakeRaw(pty_);
    port_.SerialFd = pty_.Slave();
  }
  // The pty keeps its descriptor.
  ~AducLoaderOnPty() override { port_.SerialFd = -1; }

  void SetImage(const Bytes& image) {
    image_.Bytes = image;
    image_.Length = image.size();
  }

  // Runs the download with standard output captured.
  std::string Download(int level, int* result = nullptr) {
    SetDebugLevel(level);
    ::testing::internal::CaptureStdout();
    const int got = AnalogDevicesDownload(options_, image_, port_).ExitStatus();
    if (result != nullptr) *result = got;
    return ::testing::internal::GetCapturedStdout();
  }

  // For death tests: the child's standard output joins the standard error
  // that the test watches, after the loader's own trace lines.
  void DownloadShowingOutputOnStderr(int level) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    SetDebugLevel(level);
    std::exit(AnalogDevicesDownload(options_, image_, port_).ExitStatus());
  }

  PtyPair pty_;
  SimulatedAducLoader loader_;
  LoaderPacedSystem system_;
  ScopedSystemOverride system_override_;
  DownloadOptions options_;
  Image image_;
  SerialPort port_;

 private:
  ScopedDebugLevel debug_level_guard_;
};

using AducDownloadTest = AducLoaderOnPty;
using AducDownloadDeathTest = AducLoaderOnPty;

const Bytes kErasePacket(kAducMassErasePacket.begin(), kAducMassErasePacket.end());

// What the receive layer shows at level 3 of the loader's answers.
const std::string kIdentificationDump = "Answer(Length=24): 'ADuC7026      62   I31(0D)(0A)'\n";
const std::string kAckDump = "Answer(Length=1): '(06)'\n";

TEST_F(AducDownloadTest, FlashHoldsTheImageWrittenIn250BytePacketsFromAddress0) {
  struct Row {
    const char* name;
    std::size_t length;
  };
  const Row kRows[] = {
      {"empty image", 0},
      {"one byte", 1},
      {"one full packet and one byte", 251},
      {"four full packets", 1000},
      {"exactly 0x80000: written whole", kWindow},
      {"0x80000 and one byte: only the last byte, at 0", kWindow + 1},
      {"0x80000 and 1000 bytes: the part behind 0x80000", kWindow + 1000},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    PtyPair pty;
    MakeRaw(pty);
    SimulatedAducLoader loader(pty.Master(), kLoaderFlash);
    LoaderPacedSystem system(loader);
    ScopedSystemOverride use_loader_pace(system);
    SerialPort port;
    port.SerialFd = pty.Slave();
    const Bytes image = TestImage(row.length);
    Image loaded;
    loaded.Bytes = image;
    loaded.Length = image.size();

    SetDebugLevel(2);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(AnalogDevicesDownload(DownloadOptions{}, loaded, port).Failed());
    port.SerialFd = -1;  // the pty keeps its descriptor
    const std::string output = ::testing::internal::GetCapturedStdout();

    const std::size_t skip = row.length > kWindow ? kWindow : 0;
    const Bytes written(image.begin() + static_cast<std::ptrdiff_t>(skip), image.end());
    const std::size_t packet_count = (written.size() + 249) / 250;

    const auto packets = loader.Packets();
    ASSERT_EQ(packets.size(), 1 + packet_count);
    EXPECT_EQ(packets[0].wire, kErasePacket);
    for (std::size_t k = 0; k < packet_count; ++k) {
      SCOPED_TRACE("write packet " + std::to_string(k));
      const auto& packet = packets[1 + k];
      const std::size_t size = std::min<std::size_t>(250, written.size() - 250 * k);
      EXPECT_EQ(packet.command, 'W');
      EXPECT_EQ(packet.address, 250 * k);
      EXPECT_EQ(packet.wire[2], size + 5);
      EXPECT_TRUE(packet.checksum_good);
      ASSERT_EQ(packet.data.size(), size);
    }

    const Bytes flash = loader.Flash();
    EXPECT_TRUE(std::equal(written.begin(), written.end(), flash.begin()));
    EXPECT_TRUE(std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(written.size()),
                            flash.end(), [](std::uint8_t byte) { return byte == 0xFF; }));
    EXPECT_EQ(loader.SyncRequests(), 1);
    EXPECT_EQ(loader.StrayBytes(), 0U);

    EXPECT_EQ(output, "Synchronizing\nErasing .. Erased\n" +
                          std::string(skip != 0 ? "Note:  Flash remapped 0x80000 to 0.\n" : "") +
                          "Writing " + std::to_string(written.size()) + " bytes " +
                          std::string(packet_count, '.'));
  }
}

TEST_F(AducDownloadTest, PacketNotAcknowledgedIsSentAgainUnchanged) {
  struct Row {
    const char* name;
    std::deque<PacketReply> replies;  // erase first, then the first write packet
    int level;
    std::string expected_output;
    std::size_t first_write_sends;
  };
  const Row kRows[] = {
      {"refused once",
       {PacketReply::AsLoader, PacketReply::Nak},
       2,
       "Synchronizing\nErasing .. Erased\nWriting 500 bytes *..",
       2},
      {"refused twice",
       {PacketReply::AsLoader, PacketReply::Nak, PacketReply::Nak},
       2,
       "Synchronizing\nErasing .. Erased\nWriting 500 bytes **..",
       3},
      {"silent once: no mark",
       {PacketReply::AsLoader, PacketReply::Silent},
       2,
       "Synchronizing\nErasing .. Erased\nWriting 500 bytes ..",
       2},
      {"stray answer",
       {PacketReply::AsLoader, PacketReply::Stray},
       3,
       "Synchronizing\n" + kIdentificationDump + "Erasing .. " + kAckDump +
           "Packet Sent\nErased\nWriting 500 bytes Answer(Length=1): 'U'\n"
           "Unexpected response to packet (55)\n*" +
           kAckDump + "Packet Sent\n." + kAckDump + "Packet Sent\n.",
       2},
      {"erase refused once",
       {PacketReply::Nak},
       2,
       "Synchronizing\nErasing .. *Erased\nWriting 500 bytes ..",
       1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    PtyPair pty;
    MakeRaw(pty);
    SimulatedAducLoader loader(pty.Master(), kLoaderFlash);
    loader.ScriptPackets(row.replies);
    LoaderPacedSystem system(loader);
    ScopedSystemOverride use_loader_pace(system);
    SerialPort port;
    port.SerialFd = pty.Slave();
    const Bytes image = TestImage(500);
    Image loaded;
    loaded.Bytes = image;
    loaded.Length = image.size();

    SetDebugLevel(row.level);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(AnalogDevicesDownload(DownloadOptions{}, loaded, port).Failed());
    port.SerialFd = -1;  // the pty keeps its descriptor
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.expected_output);

    const auto packets = loader.Packets();
    const auto sends_of = [&](const Bytes& wire) {
      return std::count_if(packets.begin(), packets.end(),
                           [&](const auto& packet) { return packet.wire == wire; });
    };
    const std::uint8_t* data = image.data();
    EXPECT_EQ(sends_of(FormPacket('W', 0, data, 250).value()),
              static_cast<std::ptrdiff_t>(row.first_write_sends));
    EXPECT_EQ(sends_of(FormPacket('W', 250, data + 250, 250).value()), 1);
    const Bytes flash = loader.Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  }
}

TEST_F(AducDownloadTest, LoaderThatAnswersOnlyTheFifthSyncIsAccepted) {
  loader_.ScriptSync({SyncReply::Silent, SyncReply::Silent, SyncReply::Foreign, SyncReply::Silent});
  SetImage(TestImage(8));
  int result = -1;
  const std::string output = Download(3, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(loader_.SyncRequests(), 5);
  const std::string no_answer = "Answer(Length=0): ''\nNo (or incomplete) answer on sync attempt\n";
  EXPECT_EQ(output, "Synchronizing\n" + no_answer + no_answer +
                        "Answer(Length=24): 'Bootloader v2.0 ready(0D)(0A)?'\n"
                        "Unexpected response to sync attempt 'Bootloader v2.0 ready(0D)(0A)?'\n" +
                        no_answer + kIdentificationDump + "Erasing .. " + kAckDump +
                        "Packet Sent\nErased\nWriting 8 bytes " + kAckDump + "Packet Sent\n.");
  const Bytes flash = loader_.Flash();
  EXPECT_TRUE(std::equal(image_.Bytes.begin(), image_.Bytes.end(), flash.begin()));
}

TEST_F(AducDownloadTest, DetectOnlyPrintsTheIdentificationAndWritesNothing) {
  options_.DetectOnly = true;
  int result = -1;
  EXPECT_EQ(Download(2, &result),
            "Synchronizing\nADuC identification: 'ADuC7026      62   I31(0D)(0A)'\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(loader_.SyncRequests(), 1);
  EXPECT_TRUE(loader_.Packets().empty());
  EXPECT_EQ(loader_.Flash(), Bytes(kLoaderFlash, 0x00));
}

TEST_F(AducDownloadTest, DetectOnlyShowsTheIdentificationAtLevel1) {
  options_.DetectOnly = true;
  EXPECT_EQ(Download(1), "ADuC identification: 'ADuC7026      62   I31(0D)(0A)'\n");
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST_F(AducDownloadDeathTest, LoaderThatNeverIdentifiesEndsWithStatus4AfterFiveSyncs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* name;
    bool foreign;
    bool detect_only;
    std::string expected;
  };
  const Row kRows[] = {
      {"silent", false, false,
       "(^|\n)Synchronizing\n" + Repeated("<- sync\n-> \\(silence\\)\n", 5) +
           "No \\(or unacceptable\\) answer on sync attempt\n$"},
      {"silent, detect only", false, true,
       "(^|\n)Synchronizing\n" + Repeated("<- sync\n-> \\(silence\\)\n", 5) +
           "No \\(or unacceptable\\) answer on sync attempt\n$"},
      {"foreign answers", true, false,
       "(^|\n)Synchronizing\n" + Repeated("<- sync\n-> foreign answer\n", 5) +
           "No \\(or unacceptable\\) answer on sync attempt\n$"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.foreign) {
      loader_.ScriptSync(std::deque<SyncReply>(5, SyncReply::Foreign));
    } else {
      loader_.NeverAnswerSync();
    }
    options_.DetectOnly = row.detect_only;
    loader_.TraceTo(stderr);
    SetImage(TestImage(16));
    EXPECT_EXIT(DownloadShowingOutputOnStderr(2), ::testing::ExitedWithCode(4), row.expected);
  }
}

TEST_F(AducDownloadDeathTest, PacketNotAcknowledgedThreeTimesEndsWithStatus255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* name;
    PacketReply reply;
    std::string expected;
  };
  const std::string kSynced = "(^|\n)Synchronizing\n<- sync\n-> identification\nErasing .. ";
  const Row kRows[] = {
      {"silent loader", PacketReply::Silent,
       kSynced + Repeated("<- E 00000000 \\+1\n-> \\(silence\\)\n", 3) + "Send packet failed\n$"},
      {"refusing loader", PacketReply::Nak,
       kSynced + Repeated("<- E 00000000 \\+1\n-> NAK\n\\*", 3) + "Send packet failed\n$"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    loader_.ScriptPackets({}, row.reply);
    loader_.TraceTo(stderr);
    SetImage(TestImage(16));
    EXPECT_EXIT(DownloadShowingOutputOnStderr(2), ::testing::ExitedWithCode(255), row.expected);
  }
}

TEST_F(AducDownloadDeathTest, WritePacketRefusedThreeTimesEndsWithStatus255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Erase and the first write packet go through; the second is refused.
  loader_.ScriptPackets({PacketReply::AsLoader, PacketReply::AsLoader}, PacketReply::Nak);
  loader_.TraceTo(stderr);
  SetImage(TestImage(300));
  EXPECT_EXIT(DownloadShowingOutputOnStderr(2), ::testing::ExitedWithCode(255),
              "Writing 300 bytes <- W 00000000 \\+250\n-> ACK\n\\.(<- W 000000FA \\+50\n-> NAK\n"
              "\\*){3}Send packet failed\n$");
}

}  // namespace
}  // namespace korvane
