#include "front/run_sequence.h"

#include <optional>
#include <string>
#include <utility>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/version.h"
#include "console/terminal.h"
#include "front/family_choice.h"
#include "image/file_bytes.h"
#include "image/flash_contents.h"
#include "image/image.h"
#include "image/image_dump.h"
#include "image/load_files.h"
#include "image/readback_files.h"
#include "process/settings_restore.h"
#include "record/result_record.h"
#include "record/run_facts.h"
#include "reset/target_reset.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

Result LoadImage(Output& out, SystemInterface& system, const RunOptions& options,
                 const Family& family, Image& image) {
  ImageDump dump;
  if (const Result loaded =
          LoadInputFiles(out, system, dump, options.FileList, image, family.SizeLines());
      loaded.Failed()) {
    return loaded;
  }
  // An empty HEX file, or an empty binary, would only erase: refused before
  // the port is opened.
  if (!SpanOfFileBytes(image)) {
    out.Printf(1, "No data to download: the input files hold no data byte.\n");
    return Result::Failure(Reason::NoImageData);
  }
  if (const Result prepared = family.PrepareImage(out, image); prepared.Failed()) {
    return prepared;
  }

  if (out.Level() >= 4) {
    out.Printf(1, "Dumping image file.\n");
    dump.Write(out, system, image);
  }
  return Result::Success();
}

// What a signal during a read leaves behind, said below the progress line
// it cuts short; null for the operations that say it themselves or change
// nothing worth a word.
const char* ReadInterruptedText(FlashOperation operation) {
  switch (operation) {
    case FlashOperation::ReadBack:
      return "Read interrupted: the part is unchanged, and no read-back file is left behind.\n";
    case FlashOperation::VerifyOnly:
      return "Verify interrupted before the end: the part is unchanged.\n";
    default:
      return nullptr;
  }
}

// A flash operation instead of a download; what -readback read goes to its
// files at once.
Result Operate(const RunOptions& options, const Family& family, Image& image, SerialPort& port,
               TargetLines& lines, ReadBackFiles& readback_files, RunFacts& facts) {
  FlashContents readback;
  std::optional<InterruptNotice> interrupted;
  if (const char* text = ReadInterruptedText(options.Download.Operation)) {
    interrupted.emplace(text);
  }
  if (const Result result = family.Operate(options, image, port, lines, readback, facts);
      result.Failed()) {
    return result;
  }
  if (options.Download.Operation == FlashOperation::ReadBack) {
    return readback_files.Write(readback);
  }
  return Result::Success();
}

// Everything after the image is loaded, on the open port.
Result RunOnPort(const RunOptions& options, const Family& family, Image& image, SerialPort& port,
                 TargetLines& lines, ReadBackFiles& readback_files, RunFacts& facts) {
  if (const Result reset = ResetTarget(lines, port, ResetMode::ProgramMode); reset.Failed()) {
    return reset;
  }
  port.ClearBuffers();

  bool reset_starts_code = false;
  const bool operation = options.Download.Operation != FlashOperation::None;
  if (operation || options.ProgramChip || options.Download.DetectOnly) {
    DownloadEnd ended;
    if (operation) {
      ended.Outcome = Operate(options, family, image, port, lines, readback_files, facts);
    } else {
      ended = family.Download(options, image, port, lines, facts);
    }
    const Result& result = ended.Outcome;
    // Whatever step noticed it, a download cut short by the port going
    // away ends with the status that says so, never that of a wrong answer.
    // A write that stalled ends with the status of the step it failed.
    if (port.Gone() && !port.Stalled()) {
      return Result::Failure(Reason::PortGone);
    }
    if (result.Failed()) {
      return result;
    }
    reset_starts_code = ended.ResetStartsCode;
  }

  if (image.StartAddress == 0 || reset_starts_code || options.Terminal.TerminalOnly) {
    if (const Result reset = ResetTarget(lines, port, ResetMode::RunMode); reset.Failed()) {
      return reset;
    }
  }
  if (const Result released = ReleaseBootLoaderEnable(lines, port); released.Failed()) {
    return released;
  }

  port.Out().SetLevel(1);
  return Terminal(options.Terminal, port);
}

// The whole run on one port, from the input files to the end.
Result RunActions(Output& out, SystemInterface& system, const RunOptions& options,
                  RunFacts& facts) {
  out.Printf(2, "korvane version %s\n", kVersionText);

  const Family& family = FamilyOf(options.Family);
  family.WarnAboutOptions(out, options.Download);

  Image image;
  if (options.ProgramChip || options.Download.Operation == FlashOperation::VerifyOnly) {
    if (const Result loaded = LoadImage(out, system, options, family, image); loaded.Failed()) {
      return loaded;
    }
  }

  // Read-back files are created before the port is opened: a name that
  // cannot be written ends the run before anything is read.
  ReadBackFiles readback_files(out, system);
  if (options.Download.Operation == FlashOperation::ReadBack) {
    if (const Result created = readback_files.Create(options.FileList); created.Failed()) {
      return created;
    }
  }

  SerialPort port(out, system);
  if (const Result opened = port.Open(options.Port); opened.Failed()) {
    port.Close();
    return opened;
  }
  TargetLines lines(system, options.Lines);
  const Result result = RunOnPort(options, family, image, port, lines, readback_files, facts);
  // A boot-loader-enable line still held ("-boothold" on a failed download)
  // is let go while the port, whose modem line it may be, is still open.
  if (result.Failed()) {
    (void)ReleaseBootLoaderEnable(lines, port);
  }
  port.Close();
  return result;
}

}  // namespace

int PerformActions(Output& out, SystemInterface& system, const RunOptions& options,
                   std::string* record_text) {
  // The record file is opened first: one korvane cannot write ends the run
  // before the port is opened.
  RunFacts facts;
  ResultRecord record(out, system, facts);
  if (options.RecordFile != nullptr) {
    if (const Result opened = record.Open(options.RecordFile); opened.Failed()) {
      return opened.ExitStatus();
    }
  }
  const bool recorded = options.RecordFile != nullptr || record_text != nullptr;
  std::optional<RecordLentForSignals> lent_for_signals;
  if (recorded) {
    record.Begin(options);
    lent_for_signals.emplace(record.ForSignal());
  }
  const Result result = RunActions(out, system, options, facts);
  if (recorded) {
    std::string text = record.Finish(result);
    if (record_text != nullptr) {
      *record_text = std::move(text);
    }
  }
  return result.ExitStatus();
}

}  // namespace korvane
