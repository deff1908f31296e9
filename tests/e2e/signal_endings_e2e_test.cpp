// How a run ends when a signal or a vanished reader cuts it short, end to
// end against korvane-sim: a closed standard output never stops a download;
// every signal during the synchronisation puts the console back and says
// what ended the run; a read cut short ends its progress line and says what
// it left; the progress line never writes wider than the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "e2e/console_process.h"
#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (auto& byte : bytes) {
    seed = seed * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// The output with the console's echo of signal keys ("^C", "^\") taken out:
// the line discipline puts it wherever it gets to it.
std::string WithoutKeyEchoes(std::string text) {
  for (const char* echo : {"^C", "^\\"}) {
    for (std::size_t at = text.find(echo); at != std::string::npos; at = text.find(echo)) {
      text.erase(at, 2);
    }
  }
  return text;
}

// `korvane big.hex ... | head -13`: the reader goes away in the middle of
// the download, and the download still completes.
TEST(SignalEndings, AClosedStandardOutputNeverStopsADownload) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> image = WithVectorChecksum(Pattern(48 * 1024, 28));
  std::ofstream(dir.File("big.hex"), std::ios::binary) << IntelHexText(0, image);
  auto sim = SimProcess::Start({"--part=LPC1768", "--once"});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();

  int out[2];
  int err[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  std::vector<std::string> command = KorvaneCommand({"big.hex", sim->Device(), "115200", "12000"});
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Read up to the first sector line, as "head" would, and go away.
  std::string seen;
  const auto deadline = Clock::now() + milliseconds(30000);
  while (seen.find("Sector 1: ") == std::string::npos && Clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  ASSERT_NE(seen.find("Sector 1: "), std::string::npos) << seen;

  int status = 0;
  pid_t done = 0;
  const auto end = Clock::now() + milliseconds(60000);
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < end) ::usleep(10000);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::string error_text;
  char buffer[512];
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;) {
    error_text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(err[0]);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(error_text,
            "Standard output failed (Broken pipe): korvane's messages from here on are lost\n");
  sim->Wait();
  const SimResults results = sim->Results();
  ASSERT_GE(results.flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), results.flash.begin()))
      << "the flash does not hold the image";
  EXPECT_EQ(results.Count("go"), 1U);
}

// Every signal in the synchronisation ends the run with the console put
// back; Ctrl-C says the user ended it, any other signal is named.
TEST(SignalEndings, EverySignalInTheSynchronisationRestoresTheConsoleAndSaysWhatEndedIt) {
  ScopedTempDir dir;
  std::ofstream(dir.File("fw.hex"), std::ios::binary)
      << IntelHexText(0, WithVectorChecksum(Pattern(1024, 29)));
  struct Row {
    const char* name;
    const char* key;  // typed on the console; null: the signal is sent
    int signal_number;
    const char* message;
  };
  const Row kRows[] = {
      {"Ctrl-C", "\x03", SIGINT, "User aborted during synchronisation\n"},
      {"Ctrl-\\", "\x1c", SIGQUIT, "Synchronisation ended by SIGQUIT\n"},
      {"SIGTERM", nullptr, SIGTERM, "Synchronisation ended by SIGTERM\n"},
      {"SIGHUP", nullptr, SIGHUP, "Synchronisation ended by SIGHUP (the console hung up)\n"},
      {"SIGUSR1", nullptr, SIGUSR1, "Synchronisation ended by SIGUSR1\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto sim = SimProcess::Start({"--part=LPC1114/102", "--ignore-sync=1000000"});
    ConsoleKorvane console({"-try1000000", "fw.hex", sim->Device(), "115200", "12000"},
                           {.directory = dir.Path(), .role = ConsoleRole::Terminal});
    ASSERT_TRUE(console.WaitForOutput("Synchronizing (ESC to abort)..", milliseconds(20000)))
        << console.Output();
    if (row.key != nullptr) {
      console.Type(row.key);
    } else {
      console.Signal(row.signal_number);
    }
    EXPECT_EQ(console.Finish(milliseconds(20000)).exit_status, 128 + row.signal_number)
        << console.Output();
    const std::string out = WithoutKeyEchoes(console.Output());
    EXPECT_NE(out.find(std::string(".\n") + row.message), std::string::npos) << out;
    if (row.signal_number != SIGINT) {
      EXPECT_EQ(out.find("User aborted"), std::string::npos) << out;
    }
    ExpectConsoleRestored(console);
    sim->Stop();
    for (const std::string& command : sim->Results().Lines("cmd")) {
      EXPECT_EQ(command.find(" E "), std::string::npos) << "erased: " << command;
    }
  }
}

// `korvane ... | head -c 200` in the synchronisation: the reader goes
// away, korvane goes on (and says so once on standard error, which here is
// the same pipe), and Escape still ends the run with the console put back.
TEST(SignalEndings, AReaderThatGoesAwayInTheSynchronisationLeavesTheConsoleAsItWas) {
  ScopedTempDir dir;
  std::ofstream(dir.File("fw.hex"), std::ios::binary)
      << IntelHexText(0, WithVectorChecksum(Pattern(1024, 31)));
  auto sim = SimProcess::Start({"--part=LPC1114/102", "--ignore-sync=1000000"});
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ConsoleKorvane console(
      {"-try1000000", "fw.hex", sim->Device(), "115200", "12000"},
      {.directory = dir.Path(), .role = ConsoleRole::Terminal, .columns = 80, .output_fd = out[1]});
  ::close(out[1]);
  std::string seen;
  const auto deadline = Clock::now() + milliseconds(20000);
  while (seen.find("Synchronizing (ESC to abort)..") == std::string::npos &&
         Clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  ASSERT_NE(seen.find("Synchronizing (ESC to abort).."), std::string::npos) << seen;
  // Attempts go on after the pipe closed: more "?" reach the part.
  const std::size_t syncs = sim->Results().Count("sync");
  ASSERT_TRUE(sim->WaitForTranscript("sync", syncs + 5, milliseconds(20000)));
  console.Type("\x1b");
  EXPECT_EQ(console.Finish(milliseconds(20000)).exit_status, 10);
  ExpectConsoleRestored(console);
  sim->Stop();
}

// A read cut short by a signal: the progress line is ended, the notice
// stands below it, no read-back file is left. On a terminal 40 columns wide
// no redraw of the progress line reaches the last column.
TEST(SignalEndings, AnInterruptedReadEndsItsNarrowProgressLineAndSaysSo) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    int signal_number;
    const char* notice;
  };
  const Row kRows[] = {
      {"-readback, SIGTERM",
       {"-readback", "flash.bin"},
       SIGTERM,
       "Read interrupted: the part is unchanged, and no read-back file is left behind.\n"},
      {"-readback, Ctrl-C",
       {"-readback", "flash.bin"},
       SIGINT,
       "Read interrupted: the part is unchanged, and no read-back file is left behind.\n"},
      {"-verifyonly, SIGTERM",
       {"-verifyonly", "fw.hex"},
       SIGTERM,
       "Verify interrupted before the end: the part is unchanged.\n"},
  };
  constexpr unsigned short kColumns = 40;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    std::ofstream(dir.File("fw.hex"), std::ios::binary)
        << IntelHexText(0x1000, Pattern(60 * 1024, 30));
    // 512 KiB at 9600 baud on the paced line: minutes of reading.
    auto sim = SimProcess::Start({"--part=LPC1768", "--line-speed"});
    std::vector<std::string> arguments = row.options;
    arguments.insert(arguments.end(), {sim->Device(), "9600", "12000"});
    ConsoleKorvane console(
        arguments, {.directory = dir.Path(), .role = ConsoleRole::Terminal, .columns = kColumns});
    ASSERT_TRUE(sim->WaitForTranscript("cmd 0 R", 1, milliseconds(30000))) << console.Output();
    // A redraw with a rate: cut short at the width, it still shows "bytes, ".
    ASSERT_TRUE(console.WaitForOutput("bytes, ", milliseconds(20000))) << console.Output();
    if (row.signal_number == SIGINT) {
      console.Type("\x03");
    } else {
      console.Signal(row.signal_number);
    }
    EXPECT_EQ(console.Finish(milliseconds(20000)).exit_status, 128 + row.signal_number)
        << console.Output();
    const std::string out = WithoutKeyEchoes(console.Output());
    const std::size_t notice = out.find(row.notice);
    ASSERT_NE(notice, std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(row.notice)) << out;
    EXPECT_EQ(out[notice - 1], '\n') << out;  // below the progress line
    EXPECT_FALSE(std::filesystem::exists(dir.File("flash.bin")));
    // Every redraw: "\r", the text, "\x1b[K"; the text within the width.
    std::size_t redraws = 0;
    for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1)) {
      const std::size_t end = out.find("\x1b[K", at);
      ASSERT_NE(end, std::string::npos) << out;
      EXPECT_LT(end - at - 1, std::size_t{kColumns}) << out.substr(at + 1, end - at - 1);
      ++redraws;
    }
    EXPECT_GT(redraws, 1U) << out;
    ExpectConsoleRestored(console);
    sim->Stop();
  }
}

}  // namespace
}  // namespace korvane::e2e
