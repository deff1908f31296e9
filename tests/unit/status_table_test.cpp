// The one exit-status table and what is built from it: the boot ROM's code
// names agree with the texts korvane prints for them, every status shows
// every case in --help's table, and the record-making pieces that have no
// port (the gang's port list, the digests, the record a signal completes)
// give what a script reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/exit_status_table.h"
#include "base/failure_report.h"
#include "base/sha256.h"
#include "front/gang.h"
#include "front/status_table_text.h"
#include "nxp/isp/isp_exchange.h"
#include "record/pending_record.h"
#include "record/recorded_text.h"
#include "record/result_record.h"
#include "record/run_facts.h"
#include "os/posix_system.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane {
namespace {

TEST(StatusTableTest, BootRomCodeNamesAreThoseKorvanePrints) {
  for (std::size_t code = 0; code < kBootRomCodeNames.size(); ++code) {
    SCOPED_TRACE(code);
    std::string printed = ResultCodeText(static_cast<std::uint8_t>(code));
    for (char& c : printed) {
      if (c == ' ') c = '_';
    }
    EXPECT_TRUE(printed.starts_with(kBootRomCodeNames[code])) << printed;
  }
}

TEST(StatusTableTest, HelpListsEveryCaseUnderItsStatus) {
  const std::vector<StatusRow> rows = StatusRows();
  auto cases_of = [&](const std::string& status) {
    for (const StatusRow& row : rows) {
      if (row.Status == status) return row.Cases;
    }
    return std::vector<std::string>{};
  };
  // 9: the refusal before erasing and the boot ROM's code after it.
  const std::vector<std::string> nine = cases_of("9");
  ASSERT_EQ(nine.size(), 2u);
  EXPECT_NE(nine[0].find("nothing was erased"), std::string::npos);
  EXPECT_NE(nine[1].find("SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION"), std::string::npos);
  // 2: the port and the unacknowledged synchronisation.
  const std::vector<std::string> two = cases_of("2");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_NE(two[0].find("serial port"), std::string::npos);
  EXPECT_NE(two[1].find("half-duplex"), std::string::npos);
  // Every case of the table appears once, in status order, signals as 128+n.
  std::size_t listed = 0;
  for (const StatusRow& row : rows) listed += row.Cases.size();
  EXPECT_EQ(listed, std::size(kStatusCases) + kBootRomCodeNames.size() - 1);
  EXPECT_EQ(cases_of("128+n").size(), 1u);
  EXPECT_EQ(rows.front().Status, "0");
  EXPECT_EQ(rows.back().Status, "255");
  const std::string help = StatusTableHelpText();
  EXPECT_TRUE(help.starts_with("Exit status:\n  0      success"));
  for (const std::string line : {"\n  20     ", "\n  128+n  ", "\n  255    "}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
}

TEST(GangPortsTest, PortsNamesAndRefusals) {
  korvane::Output out;
  EXPECT_EQ(GangPorts("/dev/ttyUSB0,/dev/ttyUSB1,ttyS3"),
            (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "ttyS3"}));
  EXPECT_EQ(GangPorts("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(PortShortName("/dev/ttyUSB0"), "ttyUSB0");
  EXPECT_EQ(PortShortName("/dev/serial/by-id/usb-x"), "serial/by-id/usb-x");
  EXPECT_EQ(PortShortName("./link"), "link");

  struct Row {
    const char* ports;
    bool gpio;
    bool terminal;
    bool accepted;
  };
  const Row kRows[] = {
      {"/dev/a,/dev/b", false, false, true},  {"/dev/a", true, true, true},
      {"/dev/a,,/dev/b", false, false, false}, {"/dev/a,/dev/a", false, false, false},
      {"/dev/a,/dev/b", true, false, false},  {"/dev/a,/dev/b", false, true, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.ports);
    RunOptions options;
    options.Port.SerialPortName = row.ports;
    if (row.gpio) options.Lines.GpioChip = "0";
    options.Terminal.TerminalAfterUpload = row.terminal;
    ScopedDebugLevel quiet(out, 0);
    EXPECT_EQ(CheckGangCommandLine(out, options), row.accepted);
  }
}

TEST(RecordPiecesTest, Sha256OfKnownTexts) {
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  PosixSystem system;
  EXPECT_FALSE(FileSha256Hex(system, "/nonexistent/korvane-file"));
}

// The record a signal completes: the prepared head, the counters as they
// stand, the signal's status and failure, one JSON line in one write.
// Names keep every UTF-8 character; each byte of no well-formed character
// becomes "\xNN", so the record stays JSON and no two names collide.
TEST(RecordPiecesTest, NamesThatAreNotUtf8AreRecordedEscaped) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string recorded;
  };
  const Row kRows[] = {
      {"ASCII", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"two-, three- and four-byte characters", "fw-\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "fw-\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"Latin-1", "fw\xE9.hex", "fw\\xE9.hex"},
      {"overlong NUL", "a\xC0\x80", "a\\xC0\\x80"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"cut short at the end", "x\xE2\x82", "x\\xE2\\x82"},
      {"a stray continuation byte", "\x80ok", "\\x80ok"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string recorded = RecordedText(row.bytes);
    EXPECT_EQ(recorded, row.recorded);
    EXPECT_NO_THROW((void)nlohmann::json(recorded).dump());
  }
}

TEST(RecordPiecesTest, PendingRecordCompletedForASignal) {
  int pipe_fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_fds), 0);
  RunFacts facts;
  facts.NoteSectorsErased(3);
  facts.NoteBytesWritten(4096);
  PendingRecord pending(facts);
  pending.Prepare(pipe_fds[1], R"({"korvane":"1.97","part":"LPC1768")",
                  std::chrono::nanoseconds(0));
  ASSERT_TRUE(pending.WriteForSignal(SIGTERM));
  EXPECT_FALSE(pending.WriteForSignal(SIGTERM));  // once
  ::close(pipe_fds[1]);
  std::string text(4096, '\0');
  const ssize_t count = ::read(pipe_fds[0], text.data(), text.size());
  ::close(pipe_fds[0]);
  ASSERT_GT(count, 0);
  text.resize(static_cast<std::size_t>(count));
  ASSERT_TRUE(text.ends_with("}\n"));
  const nlohmann::json record = nlohmann::json::parse(text);
  EXPECT_EQ(record["part"], "LPC1768");
  EXPECT_EQ(record["sectors_erased"], 3);
  EXPECT_EQ(record["bytes_written"], 4096);
  EXPECT_TRUE(record["verified"].is_null());
  EXPECT_EQ(record["started"], false);
  EXPECT_TRUE(record["seconds"].is_number());
  EXPECT_EQ(record["exit_status"], 128 + SIGTERM);
  EXPECT_EQ(record["failure"], (nlohmann::json{{"stage", "signal"},
                                               {"code", SIGTERM},
                                               {"name", "SIGTERM"},
                                               {"message", "ended by SIGTERM"}}));
}

// The record's failure message: the one the failure carries, else the
// level-1 messages printed last.
TEST(RecordPiecesTest, FailureMessageComesFromTheResultFirst) {
  korvane::Output out;
  struct Row {
    const char* name;
    Result result;
    const char* message;
  };
  const ScopedDebugLevel quiet(out, 0);
  const Row kRows[] = {
      {"attached", Result::Failure(Reason::NotBlank).WithMessage("its own words"), "its own words"},
      {"none attached", Result::Failure(Reason::NotBlank), "printed last"},
      {"reported", ReportFailure(out, Result::Failure(Reason::NotBlank), "said %s\n", "so"), "said so"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    RunFacts facts;
    PosixSystem system;
    ResultRecord record(out, system, facts);
    const RunOptions options;
    record.Begin(options);
    out.Printf(2, "a progress line ends the run of errors\n");
    out.Printf(1, "printed last\n");
    const nlohmann::json text = nlohmann::json::parse(record.Finish(row.result));
    EXPECT_EQ(text["failure"]["message"], row.message);
  }
  out.DiscardHeldMessages();
}

// A fact noted while the record is kept ready reaches the copy a signal
// completes at once.
TEST(RecordPiecesTest, FactsNotedReachTheCopyForASignal) {
  korvane::Output out;
  const testing::ScopedTempDir directory;
  RunFacts facts;
  PosixSystem system;
  ResultRecord record(out, system, facts);
  ASSERT_FALSE(record.Open(directory.File("record.jsonl").c_str()).Failed());
  const RunOptions options;
  record.Begin(options);
  facts.NotePart(PartFacts{"LPC1768", {0x26013F37}, std::nullopt, std::nullopt});
  facts.NoteSerialNumber("0A0B");
  facts.NoteBytesWritten(512);
  ASSERT_TRUE(record.ForSignal().WriteForSignal(SIGINT));
  const std::optional<std::string> text = directory.Read("record.jsonl");
  ASSERT_TRUE(text.has_value());
  const nlohmann::json written = nlohmann::json::parse(*text);
  EXPECT_EQ(written["part"], "LPC1768");
  EXPECT_EQ(written["part_id"], nlohmann::json::array({0x26013F37}));
  EXPECT_EQ(written["serial_number"], "0A0B");
  EXPECT_EQ(written["bytes_written"], 512);
  EXPECT_EQ(written["exit_status"], 128 + SIGINT);
}

}  // namespace
}  // namespace korvane
