// AnalogDevicesDownload over a real pseudo-terminal against korvane-sim's
// ADuC70xx loader on the other side.
#include "aduc/aduc_download.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "aduc/aduc_packet.h"
#include "base/debug_output.h"
#include "serial/tty_backend.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/unit/simulated_target.h"
#include "tests/unit/switched_system.h"

namespace korvane {
namespace {

using testing::ChildResult;
using testing::RunInChild;
using testing::ScopedTempDir;
using testing::SimulatedTarget;

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWindow = 0x80000;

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

// A packet as it goes on the wire.
std::string OnTheWire(const Bytes& packet) {
  return {packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(AducPacketWireLength(packet))};
}

// How often `packet` went out whole.
std::size_t SendsOf(const std::string& host_bytes, const Bytes& packet) {
  const std::string wire = OnTheWire(packet);
  std::size_t sends = 0;
  for (std::size_t at = host_bytes.find(wire); at != std::string::npos;
       at = host_bytes.find(wire, at + wire.size())) {
    ++sends;
  }
  return sends;
}

// Text as the receive layer dumps it: line ends as (0D)(0A).
std::string Dumped(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    shown += c == '\r' ? "(0D)" : c == '\n' ? "(0A)" : std::string(1, c);
  }
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Repeated(const std::string& line, int times) {
  return std::vector<std::string>(static_cast<std::size_t>(times), line);
}

class AducDownloadTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  // What the port calls: the real system until Start puts the simulated
  // loader behind it.
  testing::SwitchedSystem system_;
  ~AducDownloadTest() override {
    system_.Reset();
    ReleasePort();
  }

  // The loader of korvane-sim's `arguments` (faults) on a pseudo-terminal,
  // its flash programmed to 0x00 so that a missing erase shows; the port as
  // OpenSerialPort leaves it: raw, a read returns what is there.
  void Start(std::vector<std::string> arguments) {
    system_.Reset();
    arguments.insert(arguments.begin(), "--aduc");
    target_ = std::make_unique<SimulatedTarget>(testing::SimArguments(arguments), 0x00);
    termios raw = target_->Pty().SlaveSettings();
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(target_->Pty().Slave(), TCSANOW, &raw);
    ReleasePort();
    options_ = DownloadOptions{};
    image_ = Image{};
    port_.Use(std::make_unique<TtyBackend>(out, system_, target_->Pty().Slave(), nullptr),
              PortOptions{});
    target_->AttachPort(port_.Descriptor());
    system_.Use(*target_);
  }

  // The pty keeps its descriptor: the port lets go of it, never closes it.
  void ReleasePort() { port_.Close(); }

  void SetImage(const Bytes& image) {
    image_.Bytes = image;
    image_.Length = image.size();
  }

  // Runs the download with standard output captured.
  std::string Download(int level, int* result = nullptr) {
    out.SetLevel(level);
    ::testing::internal::CaptureStdout();
    const int got = AnalogDevicesDownload(options_, image_, port_, facts_).ExitStatus();
    if (result != nullptr) *result = got;
    const std::string output = ::testing::internal::GetCapturedStdout();
    target_->Settle();
    return output;
  }

  // A download that ends the process: run in a child, which writes the
  // loader's transcript to a file for the test to read.
  struct EndedRun {
    ChildResult child;
    std::vector<std::string> transcript;
  };
  EndedRun DownloadInChild(std::vector<std::string> arguments, const Bytes& image,
                           bool detect_only = false) {
    const ScopedTempDir directory;
    const std::string transcript = (directory.Path() / "transcript.txt").string();
    arguments.push_back("--transcript=" + transcript);
    EndedRun run;
    run.child = RunInChild([&] {
      Start(arguments);
      SetImage(image);
      options_.DetectOnly = detect_only;
      out.SetLevel(2);
      return AnalogDevicesDownload(options_, image_, port_, facts_).ExitStatus();
    });
    run.transcript = Lines(directory.Read("transcript.txt").value_or(""));
    return run;
  }

  SimulatedTarget& Target() { return *target_; }

  // What the receive layer shows at level 3 of the loader's answers.
  std::string IdentificationDump() {
    return "Answer(Length=24): '" + Dumped(target_->Aduc().Identification()) + "'\n";
  }

  std::unique_ptr<SimulatedTarget> target_;
  DownloadOptions options_;
  Image image_;
  SerialPort port_{out, system_};
  RunFacts facts_;
};

const Bytes kErasePacket(kAducMassErasePacket.begin(), kAducMassErasePacket.end());
const std::string kAckDump = "Answer(Length=1): '(06)'\n";
const std::string kPartLine = "Part: ADuC7026, 62 KiB flash\n";
// What follows the last write of a download that starts the code, at level
// 2 and at level 3 (where the run packet's answer shows).
const std::string kStarted =
    "\nStarting the code\nDownload Finished... taking 0 seconds, code started\n";
const std::string kStartedLevel3 = "\nStarting the code\n" + kAckDump +
                                   "Packet Sent\nDownload Finished... taking 0 seconds, code "
                                   "started\n";

std::string Hex32(std::size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08zX", value);
  return text;
}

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
      {"the whole flash", 62 * 1024},
      {"linked at 0x80000, one byte: written at 0", kWindow + 1},
      {"linked at 0x80000, 1000 bytes", kWindow + 1000},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Start({});
    const Bytes image = TestImage(row.length);
    SetImage(image);
    // An image linked at the flash's own address holds no file byte below it.
    const std::size_t skip = row.length > kWindow ? kWindow : 0;
    if (skip != 0) {
      image_.FileBytes.assign(image.size(), true);
      std::fill(image_.FileBytes.begin(), image_.FileBytes.begin() + kWindow, false);
    }
    int result = -1;
    const std::string output = Download(2, &result);
    EXPECT_EQ(result, 0);

    const Bytes written(image.begin() + static_cast<std::ptrdiff_t>(skip), image.end());
    const std::size_t packet_count = (written.size() + 249) / 250;

    // One sync byte, the mass erase, the write packets, the run packet:
    // nothing else.
    std::string expected_line = "\x08" + OnTheWire(kErasePacket);
    std::vector<std::string> expected_packets{"ACK E 0x00000000 1"};
    for (std::size_t k = 0; k < packet_count; ++k) {
      const std::size_t size = std::min<std::size_t>(250, written.size() - 250 * k);
      expected_line += OnTheWire(FormPacket(out, 'W', static_cast<std::uint32_t>(250 * k),
                                            written.data() + 250 * k, static_cast<int>(size))
                                     .value());
      expected_packets.push_back("ACK W " + Hex32(250 * k) + " " + std::to_string(size));
    }
    expected_line += OnTheWire(FormPacket(out, 'R', kAducRunUserCodeAddress, nullptr, 0).value());
    expected_packets.push_back("ACK R 0x00000000 0");
    EXPECT_TRUE(Target().HostBytes() == expected_line);
    EXPECT_EQ(Target().Events("packet"), expected_packets);
    EXPECT_EQ(Target().Events("sync"), std::vector<std::string>{"answered"});

    const Bytes flash = Target().Model().FlashContents();
    EXPECT_TRUE(std::equal(written.begin(), written.end(), flash.begin()));
    EXPECT_TRUE(std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(written.size()),
                            flash.end(), [](std::uint8_t byte) { return byte == 0xFF; }));

    EXPECT_EQ(output, "Synchronizing\n" + kPartLine + "Erasing .. Erased\n" +
                          std::string(skip != 0 ? "Note:  Flash remapped 0x80000 to 0.\n" : "") +
                          "Writing " + std::to_string(written.size()) + " bytes " +
                          std::string(packet_count, '.') + kStarted);
  }
}

TEST_F(AducDownloadTest, ImageLargerThanThePartsFlashIsRefusedBeforeTheErase) {
  // Linked at 0 and as large as the window: more than the part's 62 KiB.
  // Nothing but the sync reaches the loader, and its flash keeps its 0x00.
  const EndedRun run = DownloadInChild({}, TestImage(kWindow));
  EXPECT_TRUE(run.child.Exited);
  EXPECT_EQ(run.child.ExitStatus, 40);
  EXPECT_EQ(run.child.Stdout, "Synchronizing\n" + kPartLine +
                                  "The image (524288 bytes) does not fit the 63488 bytes of "
                                  "ADuC7026 flash; nothing was erased.\n");
  for (const std::string& line : run.transcript) {
    EXPECT_FALSE(line.starts_with("packet ")) << line;
  }
}

TEST_F(AducDownloadTest, PacketNotAcknowledgedIsSentAgainUnchanged) {
  struct Row {
    const char* name;
    const char* fault;  // korvane-sim's: packet 1 is the erase, 2 the first write
    int level;
    std::string expected_output;
    std::size_t first_write_sends;
  };
  const std::string kSynchronised = "Synchronizing\n";
  const Row kRows[] = {
      {"refused once", "--nak=2", 2, "Erasing .. Erased\nWriting 500 bytes *..", 2},
      {"refused twice", "--nak=2:2", 2, "Erasing .. Erased\nWriting 500 bytes **..", 3},
      {"silent once: no mark", "--replace=W::1", 2, "Erasing .. Erased\nWriting 500 bytes ..", 2},
      // The identification dump is the loader's own: added below.
      {"stray answer", "--replace=W:U:1", 3,
       "Erasing .. " + kAckDump +
           "Packet Sent\nErased\nWriting 500 bytes Answer(Length=1): 'U'\n"
           "Unexpected response to packet (55)\n*" +
           kAckDump + "Packet Sent\n." + kAckDump + "Packet Sent\n.",
       2},
      {"erase refused once", "--nak=1", 2, "Erasing .. *Erased\nWriting 500 bytes ..", 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Start({row.fault});
    const Bytes image = TestImage(500);
    SetImage(image);
    const std::string expected =
        row.level >= 3 ? kSynchronised + IdentificationDump() + kPartLine + row.expected_output +
                             kStartedLevel3
                       : kSynchronised + kPartLine + row.expected_output + kStarted;
    int result = -1;
    EXPECT_EQ(Download(row.level, &result), expected);
    EXPECT_EQ(result, 0);

    const std::uint8_t* data = image.data();
    EXPECT_EQ(SendsOf(Target().HostBytes(), FormPacket(out, 'W', 0, data, 250).value()),
              row.first_write_sends);
    EXPECT_EQ(SendsOf(Target().HostBytes(), FormPacket(out, 'W', 250, data + 250, 250).value()), 1U);
    const Bytes flash = Target().Model().FlashContents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  }
}

TEST_F(AducDownloadTest, LoaderThatAnswersOnlyTheFifthSyncIsAccepted) {
  // Two syncs unanswered, a foreign answer, one lost, then the loader's own.
  Start({"--ignore-sync=2", "--replace=id:Bootloader v2.0 ready\\r\\n?:1", "--replace=id::2"});
  SetImage(TestImage(8));
  int result = -1;
  const std::string output = Download(3, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Target().Events("sync"),
            (std::vector<std::string>{"ignored", "ignored", "answered", "answered", "answered"}));
  // Answers without "ADuC" are not dumped as answers: only what they were.
  const std::string no_answer = "No (or incomplete) answer on sync attempt\n";
  EXPECT_EQ(output, "Synchronizing\n" + no_answer + no_answer +
                        "Unexpected response to sync attempt 'Bootloader v2.0 ready(0D)(0A)?'\n" +
                        no_answer + IdentificationDump() + kPartLine + "Erasing .. " + kAckDump +
                        "Packet Sent\nErased\nWriting 8 bytes " + kAckDump + "Packet Sent\n." +
                        kStartedLevel3);
  const Bytes flash = Target().Model().FlashContents();
  EXPECT_TRUE(std::equal(image_.Bytes.begin(), image_.Bytes.end(), flash.begin()));
}

TEST_F(AducDownloadTest, DetectOnlyPrintsTheIdentificationAndWritesNothing) {
  for (const int level : {2, 1}) {
    SCOPED_TRACE(level);
    Start({});
    options_.DetectOnly = true;
    int result = -1;
    const std::string output = Download(level, &result);
    EXPECT_EQ(output, std::string(level >= 2 ? "Synchronizing\n" : "") +
                          "ADuC identification: '" +
                          Dumped(Target().Aduc().Identification()) + "'\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Target().Events("sync"), std::vector<std::string>{"answered"});
    EXPECT_TRUE(Target().Events("packet").empty());
    EXPECT_EQ(Target().Model().FlashContents(), Bytes(sim::kAducFlashBytes, 0x00));
  }
}

TEST_F(AducDownloadTest, LoaderThatNeverIdentifiesEndsWithStatus4AfterFiveSyncs) {
  struct Row {
    const char* name;
    const char* fault;
    bool detect_only;
    std::vector<std::string> syncs;  // the loader's transcript of them
  };
  const Row kRows[] = {
      {"silent", "--ignore-sync=1000", false, Repeated("sync ignored", 5)},
      {"silent, detect only", "--ignore-sync=1000", true, Repeated("sync ignored", 5)},
      {"foreign answers", "--replace=id:Bootloader v2.0 ready\\r\\n?", false,
       Repeated("sync answered", 5)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const EndedRun run = DownloadInChild({row.fault}, TestImage(16), row.detect_only);
    EXPECT_TRUE(run.child.Exited);
    EXPECT_EQ(run.child.ExitStatus, 4);
    EXPECT_EQ(run.child.Stdout,
              "Synchronizing\nNo (or unacceptable) answer on sync attempt\n");
    std::vector<std::string> syncs;
    for (const std::string& line : run.transcript) {
      if (line.starts_with("sync ")) syncs.push_back(line);
    }
    EXPECT_EQ(syncs, row.syncs);
  }
}

TEST_F(AducDownloadTest, PacketNotAcknowledgedThreeTimesEndsWithItsOwnStatus) {
  struct Row {
    const char* name;
    const char* fault;
    const char* marks;
    int status;
    const char* message;
    std::vector<std::string> packets;  // the loader's transcript of them
  };
  const Row kRows[] = {
      // The loader erases; its answers are lost.
      {"silent loader", "--replace=E:", "", 41,
       "The loader did not answer the erase packet at 0x00000000 (sent three times)\n",
       Repeated("packet ACK E 0x00000000 1", 3)},
      {"refusing loader", "--nak-every=1", "***", 255,
       "The loader refused the erase packet at 0x00000000 three times\n",
       Repeated("packet NAK E 0x00000000 1 (injected)", 3)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const EndedRun run = DownloadInChild({row.fault}, TestImage(16));
    EXPECT_TRUE(run.child.Exited);
    EXPECT_EQ(run.child.ExitStatus, row.status);
    EXPECT_EQ(run.child.Stdout, "Synchronizing\n" + kPartLine + "Erasing .. " + row.marks +
                                    "\nSend packet failed\n" + row.message);
    std::vector<std::string> packets;
    for (const std::string& line : run.transcript) {
      if (line.starts_with("packet ")) packets.push_back(line);
    }
    EXPECT_EQ(packets, row.packets);
  }
}

TEST_F(AducDownloadTest, WritePacketRefusedThreeTimesEndsWithStatus255) {
  // Erase and the first write packet go through; the second is refused.
  const EndedRun run = DownloadInChild({"--nak=3:3"}, TestImage(300));
  EXPECT_TRUE(run.child.Exited);
  EXPECT_EQ(run.child.ExitStatus, 255);
  EXPECT_EQ(run.child.Stdout, "Synchronizing\n" + kPartLine +
                                  "Erasing .. Erased\nWriting 300 bytes .***\nSend packet failed\n"
                                  "The loader refused the write packet at 0x000000FA three times\n");
  std::vector<std::string> packets;
  for (const std::string& line : run.transcript) {
    if (line.starts_with("packet ")) packets.push_back(line.substr(7));
  }
  EXPECT_EQ(packets, (std::vector<std::string>{
                         "ACK E 0x00000000 1", "ACK W 0x00000000 250",
                         "NAK W 0x000000FA 50 (injected)", "NAK W 0x000000FA 50 (injected)",
                         "NAK W 0x000000FA 50 (injected)"}));
}

}  // namespace
}  // namespace korvane
