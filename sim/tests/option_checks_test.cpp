// korvane-sim refuses on its command line every fault that the simulated
// target could not show, and the answer tags it accepts are exactly the ones
// the models put on their answers.
#include "sim/option_checks.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/aduc_loader.h"
#include "sim/lpc_boot_rom.h"
#include "sim/sim_options.h"
#include "sim/tests/recording_sink.h"

namespace korvane::sim {
namespace {

// Returns the parser's error text, or the marker "(accepted)" when ParseSimOptions yields options,
// so a single string comparison covers both outcomes.
std::string Refusal(const std::vector<std::string>& arguments) {
  std::string error;
  const auto options = ParseSimOptions(arguments, error);
  return options ? std::string("(accepted)") : error;
}

TEST(SimOptionChecks, RefusesFaultsTheTargetCannotShowNamingThem) {
  struct Row {
    std::vector<std::string> arguments;
    std::string reason;
  };
  // Each row gives the arguments and a fragment the refusal must contain. The fragment is matched
  // with find, so a message may carry more text after it, as the rows cut off at an open
  // parenthesis show.
  const Row kRows[] = {
      {{"--high-bytes=sync:2:2"}, "--high-bytes=sync:2:2: no answer of an LPC part is tagged \"sync\""},
      {{"--high-bytes=echo:1:0"}, "--high-bytes=echo:1:0: no answer of an LPC part is tagged \"echo\""},
      {{"--high-bytes=id:1:1"}, "--high-bytes=id:1:1: no answer of an LPC part is tagged \"id\""},
      {{"--aduc", "--high-bytes=confirm:1:1"}, "no answer of an ADuC70xx is tagged \"confirm\""},
      {{"--aduc", "--high-bytes=C:1:1"}, "no answer of an ADuC70xx is tagged \"C\""},
      {{"--fail=Z:5"}, "--fail=Z:5: Z is no LPC ISP command"},
      {{"--fail=u:5"}, "--fail=u:5: u is no LPC ISP command"},
      {{"--aduc", "--fail=U:16"}, "--fail=U:16 does not apply to an ADuC70xx"},
      {{"--fail=U:16", "--part=ADuC7020"}, "--fail=U:16 does not apply to an ADuC70xx"},
      {{"--aduc", "--resend=2"}, "--resend=2 does not apply to an ADuC70xx"},
      {{"--aduc", "--corrupt-echo=1"}, "--corrupt-echo=1 does not apply to an ADuC70xx"},
      {{"--aduc", "--corrupt-read=1"}, "--corrupt-read=1 does not apply to an ADuC70xx"},
      {{"--part=LPC812M101FDH20", "--corrupt-read=2"},
       "--corrupt-read=2 does not apply to LPC812M101FDH20 (its data travels raw"},
      {{"--aduc", "--crp=2"}, "--crp=2 does not apply to an ADuC70xx"},
      {{"--nak-first=2"}, "--nak-first=2 does not apply to an LPC part"},
      {{"--part=LPC812M101FDH20", "--resend=1"},
       "--resend=1 does not apply to LPC812M101FDH20 (its data travels raw"},
      {{"--part=LPC810M021FN8", "--high-bytes=checksum:1:0"},
       "--high-bytes=checksum:1:0 does not apply to LPC810M021FN8"},
      {{"--part=LPC4337", "--nak-every=3"}, "--nak-every=3 does not apply to an LPC part"},
      {{"--aduc", "--read-ack-echo=on"}, "--read-ack-echo=on does not apply to an ADuC70xx"},
      {{"--part=LPC812M101FDH20", "--read-ack-echo=on"},
       "--read-ack-echo=on does not apply to LPC812M101FDH20 (its data travels raw"},
      {{"--part=LPC4337", "--read-at-zero=flash"},
       "--read-at-zero=flash does not apply to LPC4337 (no boot ROM lies over flash at address 0)"},
      {{"--part=LPC4330", "--blank-check-zero=rom"}, "--blank-check-zero=rom does not apply to LPC4330"},
      {{"--part=LPC2460", "--blank-check-zero=rom"}, "--blank-check-zero=rom does not apply to LPC2460"},
      {{"--aduc", "--blank-check-zero=flash"}, "--blank-check-zero=flash does not apply to an ADuC70xx"},
      {{"--read-at-zero=ram"}, "bad value for --read-at-zero: \"ram\""},
      {{"--read-ack-echo=yes"}, "bad value for --read-ack-echo: \"yes\""},
  };
  for (const Row& row : kRows) {
    // The trace names the last argument, which in every row is the one expected to be refused.
    SCOPED_TRACE(row.arguments.back());
    const std::string refusal = Refusal(row.arguments);
    EXPECT_NE(refusal.find(row.reason), std::string::npos) << refusal;
    // Besides holding the reason, a refusal must fit on one line; any newline in it fails the row.
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << "one line: " << refusal;
  }
}

TEST(SimOptionChecks, AcceptsWhatAppliesAndSaysWhatIsUnknown) {
  // The first set relies on the default target (an LPC1768 when no part is named), and the second
  // on an ADuC70xx. Every option in each set applies to its own target, so both sets must parse.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--high-bytes=*:1:1", "--high-bytes=?:1:0", "--high-bytes=G:0:3",
            "--high-bytes=checksum:2:0", "--fail=S:1", "--resend=1", "--crp=none"},
           {"--aduc", "--high-bytes=id:1:1", "--high-bytes=W:0:1", "--nak-first=1",
            "--nak-every=4", "--ignore-sync=2", "--chunk=3:1"}}) {
    SCOPED_TRACE(arguments.front());
    EXPECT_EQ(Refusal(arguments), "(accepted)");
  }
  // An unknown name is unknown whether or not a value follows it.
  EXPECT_EQ(Refusal({"--bogus"}), "unknown option --bogus");
  EXPECT_EQ(Refusal({"--bogus=1"}), "unknown option --bogus");
  // --once takes no value, so the "--bogus" after it is read as an option name rather than as a
  // value of --once, and it is reported as unknown.
  EXPECT_EQ(Refusal({"--once", "--bogus", "x"}), "unknown option --bogus");
  // With --part as the last argument there is nothing left to take as its value, which gives a
  // different refusal from an unknown name.
  EXPECT_EQ(Refusal({"--part"}), "option --part needs a value");
  std::string error;
  // --version parses like any other option and only sets a flag on the result.
  const auto version = ParseSimOptions(std::vector<std::string>{"--version"}, error);
  ASSERT_TRUE(version) << error;
  EXPECT_TRUE(version->version);
}

// Every answer the models send carries a tag that --high-bytes accepts, and
// every tag it accepts is carried by some answer.
TEST(SimOptionChecks, AcceptedTagsAreTheTagsOfTheModelsAnswers) {
  // The tags are gathered by driving an LPC1768 through synchronisation, a write with its data and
  // checksum, a read with its acknowledgement, and each remaining command letter sent bare.
  std::set<std::string> lpc_tags;
  {
    const FaultPlan faults;
    Transcript transcript;
    RecordingSink sink;
    LpcBootRom rom(*FindLpcPart("LPC1768"), faults, transcript, sink, std::nullopt);
    rom.BeginSession();
    auto send = [&](std::string_view bytes) {
      rom.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    // These are the steps a host takes before it can send commands: "?", the synchronisation
    // reply, the frequency line and the unlock command.
    send("?");
    send("Synchronized\r\n");
    send("12000\r\n");
    send("U 23130\r\n");
    // One UU line of 3 bytes ("abc") and its checksum.
    send("W 268436000 4\r\n");
    send("$86)C```\r\n");
    send("294\r\n");
    // The host's OK after the read's checksum line completes the read, so that its answers are
    // recorded too.
    send("R 0 4\r\n");
    send("OK\r\n");
    // Each letter goes out with no arguments; whether the ROM refuses it or not, its answer
    // carries a tag, and the tag is all the set needs.
    for (char letter : std::string_view("ABKJNPEICMSG")) send(std::string(1, letter) + "\r\n");
    for (const auto& [tag, bytes] : sink.answers) {
      // Echoes are left out because the first test expects --high-bytes to refuse "echo" for LPC
      // parts, so the accepted list cannot contain it.
      if (tag != "echo") lpc_tags.insert(tag);
    }
  }
  const std::vector<std::string> lpc_accepted = AnswerTagsOf(true);
  // Comparing as sets ignores the order and any duplicates in the list returned by AnswerTagsOf.
  EXPECT_EQ(lpc_tags, std::set<std::string>(lpc_accepted.begin(), lpc_accepted.end()));

  std::set<std::string> aduc_tags;
  {
    const FaultPlan faults;
    Transcript transcript;
    RecordingSink sink;
    AducLoader loader("ADuC7026", faults, transcript, sink);
    loader.BeginSession();
    auto send = [&](std::string_view bytes) {
      loader.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    send("\x08");
    // A packet of length 1: too short to hold a command.
    send(std::string("\x07\x0E\x01", 3));
    for (char letter : std::string_view("EWVPR")) {
      // An empty packet of each command at address 2 (refused or not, it is
      // answered under its letter): N = 5, checksum = -(5 + letter + 2).
      std::string packet = "\x07\x0E\x05";
      packet += letter;
      packet += std::string("\x00\x00\x00\x02", 4);
      // Worked checksum for 'E' (69): 5 + 69 + 2 = 76, and the low byte of 0u - 76u is 180 (0xB4).
      // Cast to char, this makes N, the letter, the address bytes and the checksum sum to zero
      // modulo 256.
      packet.push_back(static_cast<char>(0u - (5u + static_cast<unsigned char>(letter) + 2u)));
      send(packet);
    }
    // Unlike the LPC case, no tag is filtered out here; every tag an ADuC answer carried must be
    // one that --high-bytes accepts.
    for (const auto& [tag, bytes] : sink.answers) aduc_tags.insert(tag);
  }
  const std::vector<std::string> aduc_accepted = AnswerTagsOf(false);
  EXPECT_EQ(aduc_tags, std::set<std::string>(aduc_accepted.begin(), aduc_accepted.end()));
}

}  // namespace
}  // namespace korvane::sim
