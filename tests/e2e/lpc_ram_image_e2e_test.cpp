// The built korvane on RAM images against korvane-sim: the boot ROM's
// answer to the go command is read for them too (a refusal ends the run with
// its status, silence counts as started), and -Verify reads the RAM back
// and compares it, or says that nothing was verified where the ROM will not
// read it back; the result record says true or null accordingly.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

using Json = nlohmann::json;

constexpr CodeBytes kCodeBytes{9, 4, false};

struct RamCase {
  const char* name;
  const char* part;
  std::uint32_t base;
  std::size_t length;
  std::vector<std::string> sim_options;
  std::vector<std::string> options;
  int status;
  std::vector<const char*> said;  // on standard output, in this order
  const char* not_said;
  Json verified;  // the record's "verified"
  bool started;   // the record's "started"
  bool read_back;  // a read command reached the simulator
};

void PrintTo(const RamCase& test, std::ostream* out) { *out << test.name; }

const RamCase kRamCases[] = {
    {"GoRefused", "LPC1768", 0x10000400, 3000, {"--fail=G:19"}, {}, 19,
     {"Now launching the brand new code\n", "Failed to run the new downloaded code: "},
     "Verified", nullptr, false, false},
    {"GoRefusedOnLpc812", "LPC812M101FDH20", 0x10000800, 1200, {"--fail=G:13"}, {}, 13,
     {"Failed to run the new downloaded code: "}, "Verified", nullptr, false, false},
    {"GoSilent", "LPC1768", 0x10000400, 3000, {"--replace=G:"}, {}, 0,
     {"Now launching the brand new code\n"}, "Failed", nullptr, true, false},
    {"GoAnswered", "LPC4330", 0x10000200, 3000, {}, {}, 0, {"Now launching the brand new code\n"},
     "Failed", nullptr, true, false},
    {"Verified", "LPC1768", 0x10000400, 5000, {}, {"-Verify"}, 0,
     {"Download Finished and Verified correct", "Now launching the brand new code\n"}, "not verified",
     true, true, true},
    // Streamed, the echo is off: it is turned on again for the read.
    {"VerifiedStreamed", "LPC1768", 0x10000400, 5000, {}, {"-Verify", "-stream"}, 0,
     {"Download Finished and Verified correct", "Now launching the brand new code\n"}, "not verified",
     true, true, true},
    {"VerifiedOnLpc812", "LPC812M101FDH20", 0x10000800, 1200, {}, {"-Verify"}, 0,
     {"Download Finished and Verified correct"}, "not verified", true, true, true},
    {"VerifiedOnLpc2148", "LPC2148", 0x40000400, 5000, {}, {"-Verify"}, 0,
     {"Download Finished and Verified correct"}, "not verified", true, true, true},
    {"ReadRefusedIsNotVerified", "LPC1768", 0x10000400, 5000, {"--fail=R:19"}, {"-Verify"}, 0,
     {"RAM image not verified: the boot ROM refuses to read it back.\n",
      "Download Finished, not verified... taking", "Now launching the brand new code\n"},
     "Verified correct", nullptr, true, true},
};

class LpcRamImage : public ::testing::TestWithParam<RamCase> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(LpcRamImage, GoAnswerAndVerification) {
  const RamCase& test = GetParam();
  const std::string file = dir_.File("image.hex");
  WriteFile(file, IntelHexText(test.base, Code(test.length, kCodeBytes), 16, test.base + 0x101));
  std::vector<std::string> sim_arguments = {"--part=" + std::string(test.part), "--once"};
  sim_arguments.insert(sim_arguments.end(), test.sim_options.begin(), test.sim_options.end());
  auto sim = SimProcess::Start(sim_arguments);
  ASSERT_TRUE(sim && !sim->Device().empty()) << (sim ? sim->Stderr() : "");
  const std::string record_file = dir_.File("record.jsonl");
  std::vector<std::string> arguments = {"-record=" + record_file};
  arguments.insert(arguments.end(), test.options.begin(), test.options.end());
  arguments.insert(arguments.end(), {file, sim->Device(), "115200", "12000"});
  const ProcessResult run = RunKorvane(arguments);
  sim->Wait();
  const SimResults results = sim->Results();

  EXPECT_EQ(run.exit_status, test.status) << run.out << run.err;
  std::size_t from = 0;
  for (const char* text : test.said) {
    const std::size_t at = run.out.find(text, from);
    EXPECT_NE(at, std::string::npos) << text << "\n" << run.out;
    if (at != std::string::npos) from = at;
  }
  EXPECT_FALSE(Contains(run.out, test.not_said)) << run.out;
  bool read_back = false;
  for (const std::string& command : results.Lines("cmd")) {
    if (command.find(" R ") != std::string::npos) read_back = true;
  }
  EXPECT_EQ(read_back, test.read_back);
  const std::string text = ReadText(record_file);
  ASSERT_FALSE(text.empty());
  const Json record = Json::parse(text.substr(0, text.find('\n')));
  EXPECT_EQ(record["verified"], test.verified) << text;
  EXPECT_EQ(record["started"], test.started) << text;
}

INSTANTIATE_TEST_SUITE_P(Images, LpcRamImage, ::testing::ValuesIn(kRamCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace korvane::e2e
