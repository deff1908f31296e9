// Command lines korvane refuses before it opens the port, end to end: what
// it says (on standard output or standard error), the status, and that the
// simulated part heard nothing. Also what --help and --version do when
// their text cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

struct Refusal {
  const char* name;
  std::vector<std::string> options;  // before the device, baud rate and crystal
  std::string out;                   // standard output, whole
  std::string err;                   // standard error, whole
};

// Every row: status 1, nothing sent to the part, no read-back file left.
void ExpectRefusals(const std::vector<Refusal>& rows) {
  auto sim = SimProcess::Start({"--part=LPC1768", "--record-host"});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    std::vector<std::string> arguments = row.options;
    arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
    const ProcessResult run = RunKorvane(arguments, milliseconds(20000), dir.Path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_FALSE(Exists(dir.File("a.bin")));
    EXPECT_FALSE(Exists(dir.File("b.bin")));
  }
  sim->Stop();
  EXPECT_EQ(sim->Results().Count("host"), 0U) << "a refused command line reached the part";
}

TEST(CommandLineRefusals, OptionsThatCannotRepeatAreRefusedWhenRepeated) {
  ExpectRefusals({
      {"two read-back ranges",
       {"-readback=0x1000,4", "a.bin", "-readback=0x2000,8", "b.bin"},
       "-readback given twice: one operation per run, one range for every file named "
       "(-readback=ADDRESS,LENGTH a.bin b.hex).\n",
       ""},
      {"one read-back file twice",
       {"-readback", "a.bin", "a.bin"},
       "Read-back file a.bin named twice: name each file once.\n",
       ""},
      {"-eraseonly twice",
       {"-eraseonly", "-ERASEONLY"},
       "-eraseonly given twice: one operation per run.\n",
       ""},
      {"-blankcheck twice",
       {"-blankcheck", "-blankcheck"},
       "-blankcheck given twice: one operation per run.\n",
       ""},
      {"-serialnumber twice",
       {"-serialnumber", "-serialnumber"},
       "-serialnumber given twice: one operation per run.\n",
       ""},
      {"-verifyonly twice",
       {"-verifyonly", "-verifyonly", "a.hex"},
       "-verifyonly given twice: one operation per run.\n",
       ""},
  });
}

TEST(CommandLineRefusals, EveryReadBackRangeRefusalSaysWhy) {
  const auto row = [](const char* name, const char* value, const std::string& why) {
    return Refusal{
        name,
        {value, "a.bin"},
        "",
        "invalid argument for -readback: \"" + std::string(value) + "\" (" + why + ")\n"};
  };
  ExpectRefusals({
      row("length 0", "-readback=0x1000,0", "the length is 0: nothing would be read"),
      row("length not whole words", "-readback=0x1000,6",
          "the length 6 is not a multiple of 4: the boot ROM reads whole 32-bit words"),
      row("address not aligned", "-readback=0x1001,4",
          "the address 0x1001 is not a multiple of 4: the boot ROM reads whole 32-bit words"),
      row("octal-looking address", "-readback=010,4",
          "\"010\" looks octal: give it in decimal without the leading 0, or in hexadecimal "
          "after 0x"),
      row("no number", "-readback=0x1000,four",
          "\"four\" is no number: give it in decimal, or in hexadecimal after 0x"),
      row("no length", "-readback=0x1000",
          "give the address and the length: -readback=ADDRESS,LENGTH"),
      row("beyond 4 GiB", "-readback=0xFFFFFFFC,8",
          "the range runs beyond 0xFFFFFFFF, the end of the address space"),
  });
}

TEST(CommandLineRefusals, HintsPreferTheOptionTheWordBeginsAndShowItsSyntax) {
  const auto row = [](const char* typed, const char* nearest) {
    return Refusal{typed,
                   {typed, "fw.hex"},
                   std::string("Unknown command line option: \"") + typed +
                       "\"; the nearest known option is " + nearest + "\n",
                   ""};
  };
  ExpectRefusals({
      row("-blank", "-blankcheck"),
      row("-serial", "-serialnumber"),
      row("-erase", "-eraseonly"),
      row("-read", "-readback[=ADDRESS,LENGTH]"),
      row("-readbak", "-readback[=ADDRESS,LENGTH]"),
      row("-gpiochp0", "-gpiochip<c>"),
      row("-tyr3", "-try<n>"),
      row("-verfy", "-Verify"),
  });
}

// Words of other tools' command lines, and other words that no option is
// near, get no suggestion: least of all one that erases or writes ("--quiet"
// was once pointed at -wipe, "-q" at -bin, "-p" at -PHILIPSARM).
TEST(CommandLineRefusals, UnrelatedWordsAreNotPointedAtAnOption) {
  const auto row = [](const char* typed) {
    return Refusal{typed,
                   {typed, "fw.hex"},
                   std::string("Unknown command line option: \"") + typed +
                       "\" (korvane --help lists the options)\n",
                   ""};
  };
  ExpectRefusals({row("--quiet"), row("-q"), row("--verbose"), row("-V"), row("--port"), row("-p"),
                  row("-b"), row("--baud"), row("-bogus"), row("-")});
}

// At -debug0 a refused run still says why, once the run has ended.
TEST(CommandLineRefusals, ErrorsShowAtLevelZero) {
  ExpectRefusals({
      {"an unknown option",
       {"-debug0", "-bogus", "fw.hex"},
       "Unknown command line option: \"-bogus\" (korvane --help lists the options)\n",
       ""},
      {"an operation twice",
       {"-debug0", "-eraseonly", "-eraseonly"},
       "-eraseonly given twice: one operation per run.\n",
       ""},
      {"a refused value goes to standard error at once",
       {"-debug0", "-readback=0x1000,0", "a.bin"},
       "",
       "invalid argument for -readback: \"-readback=0x1000,0\" (the length is 0: nothing "
       "would be read)\n"},
  });
}

// The answer to --help or --version is the whole point of the run: when it
// cannot be written, the status says so.
TEST(CommandLineRefusals, HelpAndVersionThatCannotBeWrittenFail) {
  for (const char* request : {"--help", "--version", "-h"}) {
    SCOPED_TRACE(request);
    const std::vector<std::string> command = KorvaneCommand({request});
    std::string shell = "exec";
    for (const std::string& word : command) shell += " '" + word + "'";
    const ProcessResult full =
        RunProcess({"/bin/sh", "-c", shell + " >/dev/full"}, milliseconds(20000));
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.err,
              "Standard output failed (No space left on device): korvane's messages from here "
              "on are lost\n");
    const ProcessResult written = RunKorvane({request});
    EXPECT_EQ(written.exit_status, 0);
    EXPECT_EQ(written.err, "");
  }
}

}  // namespace
}  // namespace korvane::e2e
