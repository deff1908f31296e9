/*
 * Builds the run's JSON Lines record and keeps a signal-ready copy of it in step. Open opens the
 * file through the system seam. Begin notes the options, the wall and monotonic start times and
 * the hashed file list, registers this object as the facts' watcher and prepares the first copy.
 * Each later change of the facts rebuilds the head for PendingRecord, minus its closing brace.
 * Finish drops that copy, builds the full record, writes it with one Write call and returns its
 * text; the destructor drops the copy and unregisters.
 */
#include "record/result_record.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "base/debug_output.h"
#include "base/exit_status_table.h"
#include "base/failure_report.h"
#include "base/sha256.h"
#include "base/version.h"
#include "os/system_interface.h"
#include "record/recorded_text.h"

namespace korvane {

namespace {

using Json = nlohmann::ordered_json;

// The boot ROM's answer to a compare that found the flash different.
constexpr std::uint16_t kCompareError = BootRomCodeNamed("COMPARE_ERROR");

// Gives the stage name the record uses for a step; the return after the switch covers a value that
// matches no enumerator.
const char* StepName(Step step) {
  switch (step) {
    case Step::None:
      return "none";
    case Step::Unlock:
      return "unlock";
    case Step::Prepare:
      return "prepare";
    case Step::Erase:
      return "erase";
    case Step::Write:
      return "write";
    case Step::PrepareCopy:
      return "prepare_copy";
    case Step::CopyCompare:
      return "copy_compare";
    case Step::Go:
      return "go";
    case Step::SetBootBank:
      return "set_boot_bank";
    case Step::Read:
      return "read";
    case Step::BlankCheck:
      return "blank_check";
    case Step::SerialNumber:
      return "serial_number";
    case Step::EchoOff:
      return "echo_off";
    case Step::Load:
      return "load";
  }
  return "none";
}

// Formats a time since the epoch as UTC with milliseconds: 1234567891 ns gives whole seconds 1 and
// millis 1234 % 1000 = 234, printed as ".234".
std::string Iso8601(std::chrono::nanoseconds since_epoch) {
  const auto seconds = static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Records a baud only when strtol used up the whole text: "115200" gives the number 115200, while
// "115200x" stops early and "" consumes nothing, so both become null.
Json BaudOf(const char* text) {
  if (text == nullptr) return nullptr;
  char* end = nullptr;
  const long baud = std::strtol(text, &end, 10);
  return end != text && *end == '\0' ? Json(baud) : Json(nullptr);
}

// Everything but the fields the end adds (see record/pending_record.h).
Json Head(const RunOptions& options, const RunFacts& facts, std::chrono::nanoseconds started_wall,
          const std::string& files_json) {
  // ordered_json keeps fields in insertion order, so the head's fields come first and the end's
  // fields, added later, follow them.
  Json record;
  record["korvane"] = kVersionText;
  record["started_at"] = Iso8601(started_wall);
  // The name is escaped by RecordedText instead of being left to dump's replacement of invalid
  // bytes.
  record["port"] = options.Port.SerialPortName != nullptr
                       ? Json(RecordedText(options.Port.SerialPortName))
                       : Json(nullptr);
  record["baud"] = BaudOf(options.Port.BaudRateText);
  record["family"] = options.Family == TargetFamily::AnalogDevices ? "aduc" : "nxp";
  const std::optional<PartFacts>& part = facts.Part();
  // An empty name or identification is recorded as null, never as "" or [].
  record["part"] = part && !part->Name.empty() ? Json(part->Name) : Json(nullptr);
  record["part_id"] = part && !part->Id.empty() ? Json(part->Id) : Json(nullptr);
  record["boot_code"] = part ? OrNull(part->BootCode) : Json(nullptr);
  record["serial_number"] = part ? OrNull(part->SerialNumber) : Json(nullptr);
  record["operation"] = OperationName(options);
  // Parses the text cached at Begin, so the files are hashed only once, however often the head is
  // rebuilt.
  record["files"] = Json::parse(files_json);
  if (const std::optional<ImageFacts>& image = facts.ImageWritten()) {
    // "end" is one past the last byte: address 4096 with 256 bytes gives end 4352.
    record["image"] = Json{{"address", image->Address},
                           {"end", image->Address + image->Bytes},
                           {"bytes", image->Bytes},
                           {"sha256", image->Sha256}};
  } else {
    record["image"] = nullptr;
  }
  return record;
}

// True/false where the run verified what it wrote, null where it did not.
Json VerifiedOf(const RunOptions& options, const RunFacts& facts, const Result& result) {
  const FlashOperation operation = options.Download.Operation;
  // A NoteNotVerified call makes the result null for every operation, so it is checked first.
  if (facts.NotVerified()) return nullptr;
  if (operation == FlashOperation::VerifyOnly) {
    // For a verify-only run, success means the flash matched, a FlashDiffers failure means it did
    // not, and any other failure means no compare finished.
    if (!result.Failed()) return true;
    if (result.Is(Reason::FlashDiffers)) return false;
    return nullptr;
  }
  // Any other operation, or a download without programming or without -Verify, has no verification
  // to report.
  if (operation != FlashOperation::None || !options.ProgramChip || !options.Download.VerifyFlash) {
    return nullptr;
  }
  if (!result.Failed()) return true;
  // A download with verification counts as unverified only for the ADuC verify failure or the NXP
  // boot ROM's compare error at the copy-compare step; any other failure leaves it unknown.
  if (result.Is(Reason::AducVerifyFailed) ||
      (result.Is(Reason::CommandRefused) && result.At() == Step::CopyCompare &&
       result.Code() == kCompareError)) {
    return false;
  }
  return nullptr;
}

Json FailureOf(const RunOptions& options, const Result& result, std::string recent_errors) {
  if (!result.Failed()) return nullptr;
  Json failure;
  // The failure's own message; where its site attached none, the level-1
  // messages printed last.
  const std::string message =
      result.Message().empty() ? std::move(recent_errors) : std::string(result.Message());
  // A boot ROM refusal records the step it happened at and the ROM's code; the code is named from
  // the table only for NXP and only when it is inside the table, and is otherwise
  // "no_result_code".
  if (result.Is(Reason::CommandRefused)) {
    failure["stage"] = StepName(result.At());
    failure["code"] = result.Code();
    const bool named =
        options.Family == TargetFamily::Nxp && result.Code() < kBootRomCodeNames.size();
    failure["name"] =
        named ? Json(std::string(kBootRomCodeNames[result.Code()])) : Json("no_result_code");
  } else {
    // Any other reason is looked up in the status table, with "none" and "unknown" when it is
    // missing; a code is recorded only for failures at the Load step.
    const StatusCase* entry = CaseOf(result.Why());
    failure["stage"] = entry != nullptr ? std::string(StageName(entry->Stage)) : "none";
    failure["code"] = result.At() == Step::Load ? Json(result.Code()) : Json(nullptr);
    failure["name"] = entry != nullptr ? std::string(entry->Name) : "unknown";
  }
  // An empty message, with no recent error text either, becomes null.
  failure["message"] = message.empty() ? Json(nullptr) : Json(message);
  return failure;
}

}  // namespace

// An explicit flash operation decides the name; with none, terminal-only comes before detect-only,
// and anything else is a download.
const char* OperationName(const RunOptions& options) {
  switch (options.Download.Operation) {
    case FlashOperation::ReadBack:
      return "readback";
    case FlashOperation::VerifyOnly:
      return "verifyonly";
    case FlashOperation::EraseOnly:
      return "eraseonly";
    case FlashOperation::BlankCheck:
      return "blankcheck";
    case FlashOperation::SerialNumber:
      return "serialnumber";
    case FlashOperation::None:
      break;
  }
  if (options.Terminal.TerminalOnly) return "terminal";
  if (options.Download.DetectOnly) return "detectonly";
  return "download";
}

ResultRecord::~ResultRecord() {
  // Forgetting first means a signal from now on writes nothing; unregistering keeps the facts from
  // calling into a destroyed object.
  pending_.Forget();
  facts_.KeepReady(nullptr);
}

Result ResultRecord::Open(const char* path) {
  // O_APPEND puts each write at the end of the file; O_NOFOLLOW makes a symbolic link fail with
  // ELOOP, which is reported in plain words.
  constexpr mode_t kCreatedMode = 0666;  // the umask takes away what the user wants
  file_ = UniqueFd(
      system_,
      system_.Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kCreatedMode));
  if (!file_.IsOpen()) {
    // Saved at once because the reporting calls that follow may change errno.
    const int error = errno;
    return ReportFailure(
        out_, Result::Failure(Reason::RecordFile), "Cannot open the record file \"%s\": %s\n", path,
        error == ELOOP ? "it is a symbolic link (not followed)" : std::strerror(error));
  }
  return Result::Success();
}

void ResultRecord::Begin(const RunOptions& options) {
  options_ = &options;
  started_wall_ = system_.WallClockNow();
  started_ = system_.MonotonicNow();
  // Clears older error text, so the fallback message in FailureOf holds only this run's errors.
  out_.ForgetRecentErrorText();
  Json files = Json::array();
  for (const InputFile& file : options.FileList) {
    // Read-back files are written, not read: no digest of what was there.
    const bool input = options.Download.Operation != FlashOperation::ReadBack;
    const std::optional<std::string> digest =
        input ? FileSha256Hex(system_, file.FileName) : std::nullopt;
    files.push_back(Json{{"name", RecordedText(file.FileName)}, {"sha256", OrNull(digest)}});
  }
  // Serialised once here and parsed back in Head on each rebuild.
  files_json_ = files.dump();
  // Registers the watcher before building the first copy, so every fact change from here on
  // triggers a rebuild.
  facts_.KeepReady(this);
  PrepareForSignal();
}

void ResultRecord::PrepareForSignal() {
  // Does nothing until Open has succeeded and Begin has run.
  if (!file_.IsOpen() || options_ == nullptr) return;
  std::string head = Head(*options_, facts_, started_wall_, files_json_)
                         .dump(-1, ' ', false, Json::error_handler_t::replace);
  // A compact dump of an object always ends in '}', so this leaves "{..." for the handler to
  // complete.
  head.pop_back();  // the closing brace: the handler adds the rest
  pending_.Prepare(file_.Get(), head, started_);
}

std::string ResultRecord::Finish(const Result& result) {
  // Dropped first, so a signal during Finish writes no second record beside the one written here.
  pending_.Forget();
  // Finish before Begin writes nothing and returns empty text.
  if (options_ == nullptr) return {};
  const RunOptions& options = *options_;
  Json record = Head(options, facts_, started_wall_, files_json_);
  record["sectors_erased"] = facts_.SectorsErased();
  record["bytes_written"] = facts_.BytesWritten();
  record["verified"] = VerifiedOf(options, facts_, result);
  record["started"] = facts_.Started();
  const auto elapsed = system_.MonotonicNow() - started_;
  // Elapsed time is cut to whole milliseconds, then divided: 2345678901 ns gives 2345 ms and 2.345
  // seconds, the same precision the signal handler prints.
  record["seconds"] =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) /
      1000.0;
  record["exit_status"] = result.ExitStatus();
  record["failure"] = FailureOf(options, result, out_.RecentErrorText());
  std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  if (file_.IsOpen()) {
    // A short write only brings a warning at level 1; the text is returned in either case.
    const ssize_t written = system_.Write(file_.Get(), text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size())) {
      out_.Printf(1, "Warning: the record could not be written whole\n");
    }
  }
  return text;
}

}  // namespace korvane
