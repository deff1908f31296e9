// What korvane says when a run fails for a reason the user can act on, and
// the status it ends with, end to end against korvane-sim: system errors
// with their reason, a port that goes away mid-download, hints after a
// failed synchronisation and after half-duplex mismatches, warnings for
// options that do nothing, --help/-h/--version and --list-ports.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/console_process.h"
#include "e2e/fixtures.h"
#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

// The example image is found relative to the test data directory, two levels up in examples; it is
// used only where a full download must run long enough to be cut off.
const std::string kExample = KORVANE_TEST_DATA_DIR "/../../examples/lpc1768-blinky.hex";

// Expected verbatim after a synchronisation that gets no answer at all; the sync test looks for it
// after the "no answer on '?'" line.
constexpr const char* kNoSyncHint =
    "Hint: check the wiring (TX and RX crossed: host TX to target RX), that the target starts "
    "its boot loader (ISP pin low at reset: hold it low while resetting, or let korvane do it "
    "with -control or -gpiorst<n> -gpioisp<n>) and the baud rate (try 9600 or 115200)\n";
// The -halfduplex row expects this twice: once after the echo fault line and once after the final
// no-answer line.
constexpr const char* kFullDuplexHint =
    "Hint: korvane's own bytes did not come back as sent; if the line is full-duplex (separate "
    "TX and RX wires), run without -halfduplex\n";
// Shown when the simulator's line copies korvane's bytes back but -halfduplex was not given; that
// row ends with status 2, not 1.
constexpr const char* kHalfDuplexHint =
    "Hint: the answer came behind a copy of korvane's own bytes: the line seems to be "
    "half-duplex (one wire, K-Line); try -halfduplex\n";

// Devices and files that are no serial port.
TEST(Messages, PortsThatAreNoSerialPortSayWhy) {
  ScopedTempDir dir;
  const std::string regular = dir.File("not-a-port");
  const std::string fifo = dir.File("fifo");
  // An empty regular file and a FIFO both open but fail terminal setup, so they land with
  // /dev/null in the status-3 rows.
  std::FILE* file = std::fopen(regular.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string port;
    int status;
    std::string message;
    // Only the absent device sets this: only a failed open (status 2) is followed by this
    // machine's ports.
    bool candidates;  // the ports of this machine follow, in one line
  };
  const std::string not_terminal =
      " is not a terminal device (a serial port such as /dev/ttyUSB0 or /dev/ttyS0 is one)\n";
  const Row kRows[] = {
      {"/dev/ttyKORVANE-ABSENT", 2,
       "Can't open COM-Port /dev/ttyKORVANE-ABSENT ! (Error: 2d (0x2))\n"
       "COM-Port /dev/ttyKORVANE-ABSENT: No such file or directory\n",
       true},
      {"/dev/null", 3,
       "Could not change serial port behaviour (wrong baudrate?)\nCOM-Port /dev/null" +
           not_terminal,
       false},
      {regular, 3,
       "Could not change serial port behaviour (wrong baudrate?)\nCOM-Port " + regular +
           not_terminal,
       false},
      {fifo, 3,
       "Could not change serial port behaviour (wrong baudrate?)\nCOM-Port " + fifo +
           not_terminal,
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.port);
    // -termonly needs no firmware file, so each run ends at the port.
    const ProcessResult run = RunKorvane({"-termonly", row.port, "115200", "12000"});
    EXPECT_EQ(run.exit_status, row.status);
    // Every run starts with the version line, so each expected text is that line plus the row's
    // message.
    const std::string expected = "korvane version 1.97\n" + row.message;
    if (!row.candidates) {
      EXPECT_EQ(run.out, expected);
      continue;
    }
    // Which ports this machine has is its own affair (the list itself is
    // tested on a made-up tree): one line, in one of the two forms.
    ASSERT_EQ(run.out.substr(0, expected.size()), expected);
    const std::string candidates = run.out.substr(expected.size());
    // The tail must be a single line: its first newline is its last character.
    EXPECT_EQ(candidates.find('\n'), candidates.size() - 1) << candidates;
    const bool listed = candidates.starts_with("Serial ports here: /dev/") &&
                        candidates.ends_with("; korvane --list-ports shows their stable names\n");
    const bool none = candidates ==
                      "No serial port found on this machine: is the adapter plugged in? "
                      "(korvane --list-ports)\n";
    EXPECT_TRUE(listed || none) << candidates;
  }
}

TEST(Messages, InputFileThatCannotBeOpenedSaysWhy) {
  auto sim = SimProcess::Start({"--once"});
  // The simulator only supplies a real device, so the file error is not hidden by a port error.
  const ProcessResult run =
      RunKorvane({"/nonexistent/fw.hex", sim->Device(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "korvane version 1.97\nCan't open file /nonexistent/fw.hex\n"
            "/nonexistent/fw.hex: No such file or directory\n");
  sim->Stop();
  // No "host" lines means korvane never talked to the port once the input file failed to open.
  EXPECT_EQ(sim->Results().Count("host"), 0U);
}

// A user without access to the port is told which group to join.
TEST(Messages, PortWithoutPermissionNamesTheGroupThatOwnsIt) {
  // The expected hint names the user nobody, and the device's owner and mode are changed below;
  // both need root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run korvane as another user";
  auto sim = SimProcess::Start({"--once"});
  ASSERT_FALSE(sim->Device().empty());
  // Made to look like a USB adapter on Debian: root, group dialout, 0660.
  if (const group* dialout = ::getgrnam("dialout")) {
    ASSERT_EQ(::chown(sim->Device().c_str(), 0, dialout->gr_gid), 0);
  }
  // Owner root and mode 0660 refuse other users, giving errno 13, the "13d (0xD)" of the expected
  // message.
  ASSERT_EQ(::chmod(sim->Device().c_str(), 0660), 0);
  struct stat status {};
  ASSERT_EQ(::stat(sim->Device().c_str(), &status), 0);
  const group* owner = ::getgrgid(status.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string group_name = owner->gr_name;
  ConsoleKorvane korvane({"-termonly", sim->Device(), "115200", "12000"},
                         ConsoleOptions{"/", true});
  const ProcessResult run = korvane.Finish();
  // Status 2, as for an absent port: both are failures to open.
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_TRUE(Contains(run.out, "Can't open COM-Port " + sim->Device() +
                                    " ! (Error: 13d (0xD))\nCOM-Port " + sim->Device() +
                                    ": Permission denied\nCOM-Port " + sim->Device() +
                                    " belongs to group '" + group_name +
                                    "': join it with 'sudo usermod -aG " + group_name +
                                    " nobody' and log in again (see PERMISSIONS in 'man "
                                    "korvane')\n"))
      << run.out;
}

// The adapter pulled out in the middle of a download: the port went away,
// and the status says so, whatever step noticed it first.
TEST(Messages, PortThatGoesAwayDuringADownloadEndsWithStatus30) {
  // Three hang-up points let different steps of the run notice the lost port first; each must
  // still end with status 30 and one message.
  for (const char* after : {"1", "40", "3000"}) {
    SCOPED_TRACE(after);
    auto sim = SimProcess::Start({std::string("--hang-up-after=") + after});
    ASSERT_FALSE(sim->Device().empty());
    const std::string device = sim->Device();
    // A 30 s limit turns a hang on the vanished port into timed_out instead of blocking the suite.
    const ProcessResult run = RunKorvane({kExample, device, "115200", "12000"}, milliseconds(30000));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 30) << run.out;
    // Exactly once: later steps that also fail on the dead port must not repeat the message.
    EXPECT_EQ(Occurrences(run.out, "COM-Port " + device +
                                       " went away (Input/output error): was the USB adapter "
                                       "unplugged?\n"),
              1U)
        << run.out;
    // A lost port is no wiring or baud problem, so no hint may follow.
    EXPECT_FALSE(Contains(run.out, "Hint:")) << run.out;
    sim->Wait();
    // The simulator logs one fault for the hang-up it caused.
    EXPECT_EQ(sim->Results().Count("fault"), 1U);
  }
}

struct SyncRow {
  const char* name;
  std::vector<std::string> sim;
  std::vector<std::string> options;
  int status;
  std::vector<std::string> said;  // in this order
};

TEST(Messages, FailedSynchronisationsSuggestWhatToChange) {
  const SyncRow kRows[] = {
      {"no answer at all", {"--ignore-sync=1000"}, {"-try3"}, 1,
       {"Synchronizing (ESC to abort)... no answer on '?'\n", kNoSyncHint}},
      {"-halfduplex on a full-duplex line", {}, {"-halfduplex", "-try3"}, 1,
       {"Half-duplex line fault: byte 1 of 1 sent came back as 0x53, not 0x3F\n", kFullDuplexHint,
        " no answer on '?'\n", kFullDuplexHint}},
      {"a half-duplex line without -halfduplex", {"--half-duplex"}, {"-try3"}, 2,
       {"No answer on 'Synchronized'\n", kHalfDuplexHint}},
  };
  for (const SyncRow& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> sim_arguments = row.sim;
    sim_arguments.push_back("--once");
    auto sim = SimProcess::Start(sim_arguments);
    ASSERT_FALSE(sim->Device().empty());
    std::vector<std::string> arguments = row.options;
    // -detectonly stops after identifying the part, so only synchronisation is exercised.
    arguments.insert(arguments.end(), {"-detectonly", sim->Device(), "115200", "12000"});
    const ProcessResult run = RunKorvane(arguments, milliseconds(30000));
    EXPECT_EQ(run.exit_status, row.status) << run.out;
    std::size_t at = 0;
    for (const std::string& part : row.said) {
      const std::size_t found = run.out.find(part, at);
      EXPECT_NE(found, std::string::npos) << "missing in order: " << part << "\n" << run.out;
      // The search resumes after the end of each match, so a text listed twice, as the full-duplex
      // hint is, must appear twice.
      if (found != std::string::npos) at = found + part.size();
    }
    sim->Wait();
  }
}

TEST(Messages, LineOptionsThatDoNothingAreWarnedAboutOnce) {
  struct Row {
    std::vector<std::string> options;
    std::string warning;  // empty: none
  };
  // Shared tail of the warning when neither -control nor the GPIO pins are given.
  const std::string nothing_driven =
      ": no effect without -control (RS232 DTR/RTS) or -gpiorst<n> -gpioisp<n>: korvane drives "
      "no reset or boot-loader line\n";
  // Several ignored options share one warning in command-line order; with the GPIO pins only
  // -controlswap is named, and with -control nothing is.
  const Row kRows[] = {
      {{"-controlswap", "-controlinv", "-boothold"},
       "Warning: -controlswap -controlinv -boothold" + nothing_driven},
      {{"-boothold"}, "Warning: -boothold" + nothing_driven},
      {{"-debug3", "-controlinv"}, "Warning: -controlinv" + nothing_driven},
      {{"-gpiorst5", "-gpioisp6", "-controlswap", "-boothold"},
       "Warning: -controlswap: no effect, the target's lines are the GPIO pins of "
       "-gpiorst/-gpioisp (these options are for the RS232 lines of -control)\n"},
      {{"-control", "-controlswap", "-controlinv", "-boothold"}, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.options.front());
    std::vector<std::string> arguments = row.options;
    // A port that does not exist ends the run right after the command line.
    arguments.insert(arguments.end(), {"-termonly", "/dev/ttyKORVANE-ABSENT", "115200", "12000"});
    const ProcessResult run = RunKorvane(arguments);
    EXPECT_EQ(run.exit_status, 2);
    if (row.warning.empty()) {
      EXPECT_FALSE(Contains(run.out, "Warning:")) << run.out;
    } else {
      EXPECT_EQ(Occurrences(run.out, "Warning:"), 1U) << run.out;
      EXPECT_TRUE(Contains(run.out, row.warning)) << run.out;
    }
  }
}

TEST(Messages, HelpAndVersionGoToStandardOutputWithStatus0) {
  struct Row {
    std::vector<std::string> arguments;
    std::string begins;
    std::string contains;
  };
  // Help wins over any other options and arguments; --version with a port and baud rate still
  // prints only its line.
  const Row kRows[] = {
      {{"--help"}, "\nPortable command line ISP\n", "         --version    show the version line"},
      {{"-h"}, "\nPortable command line ISP\n", "Exit status:\n"},
      {{"-H"}, "\nPortable command line ISP\n", "Output levels"},
      {{"-Verify", "--help", "fw.hex", "/dev/ttyS0", "115200", "12000"},
       "\nPortable command line ISP\n", "Syntax:  korvane"},
      {{"--version"}, "korvane version 1.97\n", ""},
      {{"--version", "-termonly", "/dev/ttyKORVANE-ABSENT", "115200", "12000"},
       "korvane version 1.97\n", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.arguments.front());
    const ProcessResult run = RunKorvane(row.arguments);
    EXPECT_EQ(run.exit_status, 0);
    // rfind from position 0 can only match at 0, so this is a prefix test.
    EXPECT_EQ(run.out.rfind(row.begins, 0), 0U) << run.out;
    EXPECT_TRUE(Contains(run.out, row.contains)) << run.out;
    EXPECT_EQ(run.err, "");
    // An empty contains marks the version rows, whose whole output must be the version line alone.
    if (row.contains.empty()) {
      EXPECT_EQ(run.out, row.begins);
    }
  }
}

// --list-ports answers wherever it stands, opens nothing (the port named
// beside it is not there), and prints lines of the documented forms: which
// ports the machine has is its own affair (the list itself is tested on a
// made-up tree in the unit tests).
TEST(Messages, ListPortsPrintsThePortsAndEndsWithStatus0) {
  // The option is matched regardless of case and wherever it stands, even beside a port that does
  // not exist.
  const std::vector<std::vector<std::string>> kCommandLines = {
      {"--list-ports"},
      {"--LIST-PORTS"},
      {"-Verify", "--list-ports", "fw.hex", "/dev/ttyKORVANE-ABSENT", "115200", "12000"},
  };
  std::string first;
  for (const std::vector<std::string>& arguments : kCommandLines) {
    SCOPED_TRACE(arguments.front());
    const ProcessResult run = RunKorvane(arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    // Besides port lines, the message for an empty /sys/class/tty is the only accepted output.
    if (run.out != "No serial ports found (none in /sys/class/tty with a device behind it)\n") {
      std::size_t start = 0;
      // Since the output ends in a newline, find always succeeds inside this loop; each line is a
      // device path or an indented /dev/serial/by- alias.
      while (start < run.out.size()) {
        const std::size_t end = run.out.find('\n', start);
        const std::string line = run.out.substr(start, end - start);
        EXPECT_TRUE(line.starts_with("/dev/") || line.starts_with("  /dev/serial/by-")) << line;
        start = end + 1;
      }
    }
    // All three command lines must print the same text as the first.
    if (first.empty()) first = run.out;
    EXPECT_EQ(run.out, first);
  }
}

}  // namespace
}  // namespace korvane::e2e
