// The result record of -record=FILE, read back as JSON and compared field
// by field against what the simulated part and sha256sum say: a download,
// a refused image, a boot ROM refusal after erasing, Escape and SIGTERM,
// each flash operation, an ADuC70xx download, and a gang of three ports
// where one part refuses a copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "support/test_seed.h"

namespace korvane::e2e {
namespace {

using Json = nlohmann::json;
// The ID the tests expect korvane to record as part_id for the simulated LPC1768, and the value
// SimSerialNumber starts from.
constexpr std::uint32_t kLpc1768Id = 0x26013F37;

// What sha256sum says of the file.
std::string Sha256Sum(const std::string& path) {
  const ProcessResult run = RunProcess({"sha256sum", path}, milliseconds(10000));
  // sha256sum prints 64 hex digits, then the name; only the digits are kept.
  return run.out.substr(0, 64);
}

std::string Sha256SumOf(const ScopedTempDir& dir, const Bytes& bytes) {
  // Always the same file name, so each call overwrites the last; in-memory bytes are hashed by the
  // same tool as the files on disk.
  const std::string path = dir.File("digest-input.bin");
  WriteFile(path, bytes);
  return Sha256Sum(path);
}

// Every line of the record file, parsed; a line that is no JSON object fails.
std::vector<Json> Records(const std::string& path) {
  std::ifstream file(path);
  std::vector<Json> records;
  std::string line;
  while (std::getline(file, line)) {
    // With exceptions off, a line that is not JSON parses to a discarded value instead of
    // throwing; is_object rejects it, and it is still kept so the count of records stays true.
    Json record = Json::parse(line, nullptr, false);
    EXPECT_TRUE(record.is_object()) << line;
    records.push_back(std::move(record));
  }
  return records;
}

Json OneRecord(const std::string& path) {
  const std::vector<Json> records = Records(path);
  EXPECT_EQ(records.size(), 1u);
  // Returns a null value when there is no record, after the count expectation has already failed.
  return records.empty() ? Json() : records.front();
}

// The four words korvane-sim answers to "N" (sim/README.md), as korvane
// prints them.
std::string SimSerialNumber(std::uint32_t id) {
  std::string text;
  for (std::uint32_t i = 0; i < 4; ++i) {
    // Unsigned 32-bit arithmetic wraps modulo 2^32, and each next word is 40503 more than the one
    // before (modulo 2^32).
    const std::uint32_t word = id * 2654435761U + i * 40503U + 1U;
    char hex[16];
    // "0x" plus eight upper-case hex digits and the terminator need 11 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "0x%08X", word);
    text += (i == 0 ? "" : " ") + std::string(hex);
  }
  return text;
}

// Every field is present in every record, whatever the run.
void ExpectEveryField(const Json& record) {
  for (const char* field :
       {"korvane", "started_at", "seconds", "port", "baud", "family", "part", "part_id",
        "boot_code", "serial_number", "operation", "files", "image", "sectors_erased",
        "bytes_written", "verified", "started", "exit_status", "failure"}) {
    // contains checks only that the key exists, so a field whose value is null, such as failure
    // after a success, still counts as present.
    EXPECT_TRUE(record.contains(field)) << field << " missing in " << record.dump();
  }
  // A UTC time with milliseconds and a trailing Z, e.g. 2000-01-01T00:00:00.000Z.
  EXPECT_TRUE(std::regex_match(record.value("started_at", ""),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << record["started_at"];
  EXPECT_TRUE(record["seconds"].is_number());
  EXPECT_EQ(record["korvane"], "1.97");
}

void ExpectLpc1768(const Json& record, const std::string& device) {
  EXPECT_EQ(record["port"], device);
  EXPECT_EQ(record["baud"], 115200);
  EXPECT_EQ(record["family"], "nxp");
  EXPECT_EQ(record["part"], "LPC1768");
  // part_id is an array, here holding one ID word.
  EXPECT_EQ(record["part_id"], Json::array({kLpc1768Id}));
  EXPECT_TRUE(record["boot_code"].is_string());
  EXPECT_EQ(record["serial_number"], SimSerialNumber(kLpc1768Id));
}

struct Download {
  ProcessResult korvane;
  SimResults sim;
  Json record;
  std::string device;
};

Download RunDownload(const ScopedTempDir& dir, const std::vector<std::string>& options,
                     const std::vector<std::string>& sim_arguments) {
  auto sim = SimProcess::Start(sim_arguments);
  // The record goes to record.jsonl in `dir`, and the test's own options come after it and before
  // the port, baud rate and 12000.
  std::vector<std::string> arguments = {"-record=" + dir.File("record.jsonl")};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
  Download run;
  run.device = sim->Device();
  run.korvane = RunKorvane(arguments, milliseconds(120000));
  // The simulator is stopped only after korvane has ended, and its results and the record are read
  // after that.
  sim->Stop();
  run.sim = sim->Results();
  run.record = OneRecord(dir.File("record.jsonl"));
  return run;
}

TEST(ResultRecordTest, SuccessfulDownload) {
  ScopedTempDir dir;
  const Bytes image = RandomBytes(10000, 1);
  const std::string file = dir.File("fw.bin");
  WriteFile(file, image);
  const Download run = RunDownload(dir, {"-Verify", "-bin", file}, {"--part=LPC1768"});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const Json& record = run.record;
  ExpectEveryField(record);
  ExpectLpc1768(record, run.device);
  EXPECT_EQ(record["operation"], "download");
  EXPECT_EQ(record["files"], Json::array({Json{{"name", file}, {"sha256", Sha256Sum(file)}}}));
  // The image as written: the flash holds it, vector checksum included.
  ASSERT_GE(run.sim.flash.size(), image.size());
  // The first 10000 bytes of the simulated flash, which is at least that long by the check above.
  const Bytes written(run.sim.flash.begin(), run.sim.flash.begin() + 10000);
  EXPECT_NE(written, image);  // the checksum word was patched in
  // The image digest is of the bytes in flash, not of the file; files[].sha256 above is the
  // file's.
  EXPECT_EQ(record["image"], (Json{{"address", 0},
                                   {"end", 10000},
                                   {"bytes", 10000},
                                   {"sha256", Sha256SumOf(dir, written)}}));
  EXPECT_EQ(record["sectors_erased"], 3);  // sector 0 first, then sectors 1 and 2
  EXPECT_EQ(record["bytes_written"], 10000);
  EXPECT_EQ(record["verified"], true);
  EXPECT_EQ(record["started"], true);
  EXPECT_EQ(record["exit_status"], 0);
  EXPECT_TRUE(record["failure"].is_null());
}

// A file name that is not UTF-8 (Latin-1 "fw\xE9.bin") is any Linux file
// name: the run and a gang go on, and the record names it with the stray
// byte escaped.
TEST(ResultRecordTest, AFileNameThatIsNotUtf8IsRecordedEscaped) {
  ScopedTempDir dir;
  // A raw 0xE9 byte in the name; the record is expected to spell it as the four characters \xE9.
  const std::string file = dir.File("fw\xE9.bin");
  WriteFile(file, RandomBytes(3000, 9));
  const std::string recorded = dir.File("fw\\xE9.bin");

  const Download single = RunDownload(dir, {"-bin", file}, {"--part=LPC1768"});
  ASSERT_EQ(single.korvane.exit_status, 0) << single.korvane.out;
  EXPECT_EQ(single.record["files"], Json::array({Json{{"name", recorded}, {"sha256", Sha256Sum(file)}}}));

  auto first = SimProcess::Start({"--part=LPC1768"});
  auto second = SimProcess::Start({"--part=LPC1768"});
  const std::string record_file = dir.File("gang.jsonl");
  const ProcessResult gang =
      RunKorvane({"-record=" + record_file, "-bin", file, first->Device() + "," + second->Device(),
                  "115200", "12000"},
                 milliseconds(120000));
  EXPECT_EQ(gang.exit_status, 0) << gang.out;
  const std::vector<Json> records = Records(record_file);
  ASSERT_EQ(records.size(), 2u);
  for (const Json& record : records) {
    EXPECT_EQ(record["files"][0]["name"], recorded);
    EXPECT_EQ(record["exit_status"], 0);
  }
}

TEST(ResultRecordTest, RefusedImageAndRefusalAfterErasing) {
  struct Row {
    const char* name;
    std::size_t image_bytes;
    std::vector<std::string> sim;
    int status;
    // The message text is left out of the table: the loop checks that it is a string, then erases
    // it before comparing.
    Json failure;  // without the message
    bool erased;
  };
  // The 600 KiB image is expected to be refused at planning, before any erase, so there is no
  // image and nothing erased; with --fail=C:9 the copy is expected to fail with code 9 after
  // erasing.
  const Row kRows[] = {
      {"too large",
       600 * 1024,
       {"--part=LPC1768"},
       9,
       Json{{"stage", "plan"}, {"code", nullptr}, {"name", "image_too_large"}},
       false},
      {"copy refused",
       3000,
       {"--part=LPC1768", "--fail=C:9"},
       9,
       Json{{"stage", "copy_compare"},
            {"code", 9},
            {"name", "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION"}},
       true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const std::string file = dir.File("fw.bin");
    WriteFile(file, RandomBytes(row.image_bytes, 2));
    const Download run = RunDownload(dir, {"-bin", file}, row.sim);
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    // A copy, because the failure's message is erased from it below.
    Json record = run.record;
    ExpectEveryField(record);
    ExpectLpc1768(record, run.device);
    EXPECT_EQ(record["exit_status"], row.status);
    ASSERT_TRUE(record["failure"].is_object());
    EXPECT_TRUE(record["failure"]["message"].is_string());
    record["failure"].erase("message");
    EXPECT_EQ(record["failure"], row.failure);
    // Any nonzero count of erased sectors must match the row's erased flag.
    EXPECT_EQ(record["sectors_erased"].get<int>() > 0, row.erased);
    EXPECT_EQ(record["bytes_written"], 0);
    EXPECT_TRUE(record["verified"].is_null());
    EXPECT_EQ(record["started"], false);
    // An image is expected in the record exactly when the run got as far as erasing.
    EXPECT_EQ(record["image"].is_null(), !row.erased);
  }
}

TEST(ResultRecordTest, SigtermMidDownload) {
  ScopedTempDir dir;
  const std::string file = dir.File("fw.bin");
  WriteFile(file, RandomBytes(64 * 1024, 3));
  // At 9600 baud on a timed line 64 KiB take a minute: the signal comes
  // once the second block is copied, long before the end.
  auto sim = SimProcess::Start({"--part=LPC1768", "--line-speed"});
  const std::string record_file = dir.File("record.jsonl");
  auto korvane =
      StartKorvane({"-record=" + record_file, "-bin", file, sim->Device(), "9600", "12000"});
  ASSERT_TRUE(sim->WaitForTranscript("cmd 0 C", 2, milliseconds(60000)));
  korvane->Signal(SIGTERM);
  const ProcessResult run = ToProcessResult(korvane->Collect(milliseconds(20000)));
  // A SIGTERM ending gives 128 + 15 = 143, both as the status and in the record.
  EXPECT_EQ(run.exit_status, 128 + SIGTERM);
  const Json record = OneRecord(record_file);
  ExpectEveryField(record);
  EXPECT_EQ(record["part"], "LPC1768");
  EXPECT_EQ(record["serial_number"], SimSerialNumber(kLpc1768Id));
  EXPECT_EQ(record["exit_status"], 128 + SIGTERM);
  EXPECT_EQ(record["failure"], (Json{{"stage", "signal"},
                                     {"code", SIGTERM},
                                     {"name", "SIGTERM"},
                                     {"message", "ended by SIGTERM"}}));
  EXPECT_GE(record["sectors_erased"].get<int>(), 1);
  EXPECT_GT(record["bytes_written"].get<int>(), 0);
  // Only part of the 65536 bytes was written, yet the image field still gives the whole planned
  // size.
  EXPECT_LT(record["bytes_written"].get<int>(), 64 * 1024);
  EXPECT_EQ(record["started"], false);
  EXPECT_TRUE(record["verified"].is_null());
  EXPECT_EQ(record["image"]["bytes"], 64 * 1024);
}

TEST(ResultRecordTest, EscapeWhileSynchronising) {
  ScopedTempDir dir;
  const std::string file = dir.File("fw.bin");
  WriteFile(file, RandomBytes(1000, 4));
  // With --ignore-sync=1000000 korvane stays in synchronisation long enough for the Escape key to
  // be read there.
  auto sim = SimProcess::Start({"--part=LPC1768", "--ignore-sync=1000000"});
  int keys[2] = {-1, -1};
  ASSERT_EQ(::pipe(keys), 0);
  // One Escape byte (0x1B) goes into the pipe, and closing the write end means korvane sees end of
  // input after it.
  ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);
  ::close(keys[1]);
  testing::ChildOptions options;
  options.input = testing::ChildInput::Descriptor;
  options.input_fd = keys[0];
  const std::string record_file = dir.File("record.jsonl");
  auto korvane = StartKorvane(
      {"-record=" + record_file, "-bin", file, sim->Device(), "115200", "12000"}, options);
  const ProcessResult run = ToProcessResult(korvane->Collect(milliseconds(60000)));
  ::close(keys[0]);
  EXPECT_EQ(run.exit_status, 10) << run.out;
  const Json record = OneRecord(record_file);
  ExpectEveryField(record);
  // Stopped before the part was identified, so the part and serial number stay null.
  EXPECT_TRUE(record["part"].is_null());
  EXPECT_TRUE(record["serial_number"].is_null());
  EXPECT_EQ(record["exit_status"], 10);
  EXPECT_EQ(record["failure"]["stage"], "sync");
  EXPECT_EQ(record["failure"]["name"], "user_abort");
  EXPECT_EQ(record["sectors_erased"], 0);
}

TEST(ResultRecordTest, FlashOperations) {
  struct Row {
    std::vector<std::string> options;  // "FILE" stands for the image file
    const char* operation;
    Json verified;
    int sectors_erased;
  };
  // Only the erase-only run is expected to count erased sectors, all 30 of them; verify-only
  // records verified as false.
  const Row kRows[] = {
      {{"-readback=0,4096", "FILE"}, "readback", nullptr, 0},
      {{"-verifyonly", "-bin", "FILE"}, "verifyonly", false, 0},
      {{"-eraseonly"}, "eraseonly", nullptr, 30},
      {{"-blankcheck"}, "blankcheck", nullptr, 0},
      {{"-serialnumber"}, "serialnumber", nullptr, 0},
      {{"-detectonly"}, "detectonly", nullptr, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.operation);
    ScopedTempDir dir;
    // A readback writes its output to out.bin, so no input file is made for it; every other row
    // gets a 2048-byte image.
    const std::string file =
        dir.File(row.options[0].starts_with("-readback") ? "out.bin" : "fw.bin");
    if (!row.options[0].starts_with("-readback")) WriteFile(file, RandomBytes(2048, 5));
    std::vector<std::string> options = row.options;
    for (std::string& option : options) {
      if (option == "FILE") option = file;
    }
    const Download run = RunDownload(dir, options, {"--part=LPC1768"});
    const Json& record = run.record;
    ExpectEveryField(record);
    ExpectLpc1768(record, run.device);
    EXPECT_EQ(record["operation"], row.operation);
    // Compared with korvane's own status, since the verify-only row is expected to fail.
    EXPECT_EQ(record["exit_status"], run.korvane.exit_status);
    EXPECT_EQ(record["verified"], row.verified);
    EXPECT_EQ(record["sectors_erased"], row.sectors_erased);
    EXPECT_EQ(record["bytes_written"], 0);
    EXPECT_TRUE(record["image"].is_null());
    EXPECT_EQ(record["started"], false);
    if (run.korvane.exit_status == 0) {
      EXPECT_TRUE(record["failure"].is_null());
    } else {
      // The random image is expected not to match the flash, so a failing run must name
      // flash_differs.
      EXPECT_EQ(record["failure"]["name"], "flash_differs");
    }
  }
}

TEST(ResultRecordTest, AducDownload) {
  ScopedTempDir dir;
  const Bytes image = RandomBytes(3000, 6);
  const std::string file = dir.File("fw.bin");
  WriteFile(file, image);
  const Download run = RunDownload(dir, {"-ADARM", "-Verify", "-bin", file}, {"--part=ADuC7026"});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const Json& record = run.record;
  ExpectEveryField(record);
  EXPECT_EQ(record["family"], "aduc");
  EXPECT_EQ(record["part"], "ADuC7026");
  EXPECT_TRUE(record["part_id"].is_null());
  ASSERT_TRUE(record["serial_number"].is_string());
  EXPECT_NE(record["serial_number"].get<std::string>().find("ADuC7026"), std::string::npos);
  EXPECT_EQ(record["files"][0]["sha256"], Sha256Sum(file));
  // ADuC flash starts at 0x80000, so 3000 bytes end at 0x80BB8; no checksum is patched in, so the
  // image digest equals the file's.
  EXPECT_EQ(record["image"], (Json{{"address", 0x80000},
                                   {"end", 0x80000 + 3000},
                                   {"bytes", 3000},
                                   {"sha256", Sha256Sum(file)}}));
  // 62 KiB in 512-byte sectors: 63488 / 512 = 124 sectors.
  EXPECT_EQ(record["sectors_erased"], 62 * 1024 / 512);
  EXPECT_EQ(record["bytes_written"], 3000);
  EXPECT_EQ(record["verified"], true);
  EXPECT_EQ(record["started"], true);
  EXPECT_TRUE(record["failure"].is_null());
}

TEST(ResultRecordTest, RecordFileThatCannotBeOpenedIsRefusedBeforeThePort) {
  ScopedTempDir dir;
  const std::string file = dir.File("fw.bin");
  WriteFile(file, RandomBytes(100, 7));
  const std::string link = dir.File("link.jsonl");
  // The link points to a file that does not exist; the check after the loop shows that korvane
  // never created it through the link.
  ASSERT_EQ(::symlink(dir.File("target.jsonl").c_str(), link.c_str()), 0);
  for (const std::string& record : {dir.File("missing/record.jsonl"), link}) {
    SCOPED_TRACE(record);
    // The port does not exist: had it been opened, the status would be 2.
    const ProcessResult run = RunKorvane(
        {"-record=" + record, "-bin", file, "/dev/ttyKORVANE-ABSENT", "115200", "12000"});
    EXPECT_EQ(run.exit_status, 1) << run.out;
    EXPECT_NE(run.out.find("Cannot open the record file"), std::string::npos) << run.out;
  }
  EXPECT_FALSE(std::ifstream(dir.File("target.jsonl")).good());
}

TEST(GangTest, ThreePortsTheSecondRefusingACopy) {
  ScopedTempDir dir;
  const std::string file = dir.File("fw.bin");
  WriteFile(file, RandomBytes(3000, 8));
  auto first = SimProcess::Start({"--part=LPC1768"});
  auto second = SimProcess::Start({"--part=LPC1768", "--fail=C:9"});
  auto third = SimProcess::Start({"--part=LPC1768"});
  const std::string ports = first->Device() + "," + second->Device() + "," + third->Device();
  const std::string record_file = dir.File("record.jsonl");
  const ProcessResult run = RunKorvane(
      {"-record=" + record_file, "-bin", file, ports, "115200", "12000"}, milliseconds(120000));
  // The gang ends with the failing port's status, 9, although the other two runs succeed.
  EXPECT_EQ(run.exit_status, 9) << run.out;
  for (auto* sim : {first.get(), second.get(), third.get()}) sim->Stop();
  // "go" is counted once on each part that got its program started, and never on the one that
  // refused the copy.
  EXPECT_EQ(first->Results().Count("go"), 1u);
  EXPECT_EQ(second->Results().Count("go"), 0u);
  EXPECT_EQ(third->Results().Count("go"), 1u);

  // Every line of the runs carries its port's name; the summary names each.
  auto name = [](const std::string& device) { return device.substr(5); };  // "/dev/"
  for (auto* sim : {first.get(), second.get(), third.get()}) {
    EXPECT_NE(run.out.find(name(sim->Device()) + ": Read part ID: LPC1768"), std::string::npos)
        << run.out;
  }
  const std::size_t summary = run.out.find("Summary:\n");
  ASSERT_NE(summary, std::string::npos) << run.out;
  const std::string table = run.out.substr(summary);
  const std::string serial = SimSerialNumber(kLpc1768Id);
  // The summary's header row; columns are separated by one or more spaces.
  EXPECT_TRUE(std::regex_search(table, std::regex("port +part +serial number +result +seconds\n")));
  for (auto* sim : {first.get(), third.get()}) {
    EXPECT_TRUE(std::regex_search(
        table, std::regex("  " + name(sim->Device()) + " +LPC1768 +" + serial + " +ok +[0-9.]+\n")))
        << table;
  }
  EXPECT_TRUE(std::regex_search(
      table,
      std::regex("  " + name(second->Device()) + " +LPC1768 +" + serial +
                 R"( +failed, status 9 \(SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION\) +[0-9.]+\n)")))
      << table;

  const std::vector<Json> records = Records(record_file);
  ASSERT_EQ(records.size(), 3u);
  int failed = 0;
  for (const Json& record : records) {
    ExpectEveryField(record);
    // The failing run's record is told apart only by its port.
    const bool ok = record["port"] != second->Device();
    EXPECT_EQ(record["exit_status"], ok ? 0 : 9);
    EXPECT_EQ(record["started"], ok);
    failed += ok ? 0 : 1;
  }
  EXPECT_EQ(failed, 1);
}

// SIGTERM to the gang's parent alone: it passes the signal on, each run
// ends as a single run would (its record written), and the parent still
// prints the summary.
TEST(GangTest, SigtermToTheParentEndsEveryRunWithItsRecord) {
  ScopedTempDir dir;
  const std::string file = dir.File("fw.bin");
  WriteFile(file, RandomBytes(64 * 1024, 9));
  auto first = SimProcess::Start({"--part=LPC1768", "--line-speed"});
  auto second = SimProcess::Start({"--part=LPC1768", "--line-speed"});
  const std::string record_file = dir.File("record.jsonl");
  auto korvane = StartKorvane({"-record=" + record_file, "-bin", file,
                               first->Device() + "," + second->Device(), "9600", "12000"});
  ASSERT_TRUE(first->WaitForTranscript("cmd 0 C", 2, milliseconds(60000)));
  // Both parts must have copied their second block before the signal, so each run has written
  // bytes by then.
  ASSERT_TRUE(second->WaitForTranscript("cmd 0 C", 2, milliseconds(60000)));
  korvane->Signal(SIGTERM);
  const ProcessResult run = ToProcessResult(korvane->Collect(milliseconds(20000)));
  EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.out;
  // The summary shows each run ended by the signal as status 143 (signal 15).
  EXPECT_NE(run.out.find("failed, status 143 (signal 15)"), std::string::npos) << run.out;
  const std::vector<Json> records = Records(record_file);
  ASSERT_EQ(records.size(), 2u);
  for (const Json& record : records) {
    ExpectEveryField(record);
    EXPECT_EQ(record["exit_status"], 128 + SIGTERM);
    EXPECT_EQ(record["failure"]["name"], "SIGTERM");
    EXPECT_GT(record["bytes_written"].get<int>(), 0);
  }
}

TEST(GangTest, GpioAndTerminalOptionsAreRefused) {
  for (const char* option : {"-gpiorst3", "-term", "-termonly", "-logfile"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> arguments = {option};
    if (std::string(option) == "-gpiorst3") arguments.push_back("-gpioisp4");
    // The ports need not exist: the refusal, with status 1, is expected before any port is opened.
    arguments.insert(arguments.end(), {"fw.bin", "/dev/ttyA,/dev/ttyB", "115200", "12000"});
    const ProcessResult run = RunKorvane(arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("cannot be used with several ports"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace korvane::e2e
