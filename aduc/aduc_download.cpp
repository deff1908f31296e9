/*
 * Drives one ADuC70xx download from synchronisation to the start of the code, turning each failure
 * on the way into a Result with its message. AnalogDevicesDownload synchronises and notes the part
 * in the run facts, and a detect-only run stops there. Otherwise it looks the identified part up,
 * has the plan built and its notes printed, and only then hands the plan to the executor, so an
 * unknown part or a refused plan fails before any erase. The helpers here only look parts up,
 * print and shape failures.
 */
#include "aduc/aduc_download.h"

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aduc/aduc_download_executor.h"
#include "aduc/aduc_download_plan.h"
#include "aduc/aduc_parts.h"
#include "aduc/aduc_port_gone.h"
#include "aduc/aduc_sync.h"
#include "base/debug_output.h"
#include "base/plan_note.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

// The lowest line-speed limit of any known part's loader; 0 when none has one.
long SlowestLoaderLimit() {
  // 0 means no limit found yet; parts whose MaxBaud is 0 are passed over, so with the table in
  // aduc_parts.cpp the two 38400 entries give 38400.
  long limit = 0;
  for (const AducPart& part : AducParts()) {
    if (part.MaxBaud != 0 && (limit == 0 || part.MaxBaud < limit)) limit = part.MaxBaud;
  }
  return limit;
}

// The identification as the record keeps it: its printable characters,
// trimmed.
std::string IdentificationText(const AducIdentification& identification) {
  std::string text;
  // Bytes outside 0x20..0x7E, such as the trailing CR LF, are dropped rather than replaced.
  for (const std::uint8_t byte : identification) {
    if (byte >= 0x20 && byte < 0x7F) text += static_cast<char>(byte);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Records the product name and the whole printable identification as the serial number; it runs
// before the lookup, so an unknown part is recorded too.
void NoteAducPart(const AducIdentification& identification, RunFacts& facts) {
  PartFacts part;
  part.Name = std::string(AducProductName(identification));
  part.SerialNumber = IdentificationText(identification);
  facts.NotePart(std::move(part));
}

void PrintIdentification(Output& out, const AducIdentification& identification) {
  // Hands the raw bytes, control characters included, to DumpString at level 1.
  out.DumpString(1, identification.data(), identification.size(), "ADuC identification: ");
}

// The part the identification names, with its line-speed warning; nothing
// (after the message) for a name korvane does not know.
std::optional<AducPart> IdentifiedPart(const AducIdentification& identification,
                                       const SerialPort& port) {
  Output& out = port.Out();
  const std::string name(AducProductName(identification));
  // The lookup is by exact name, so any difference in spelling or case makes the part unknown.
  const std::optional<AducPart> part = FindAducPart(name);
  if (!part) {
    PrintIdentification(out, identification);
    out.Printf(1,
                "Unknown ADuC70xx part \"%s\": its flash size is not known, so nothing was "
                "erased.\n",
                name.c_str());
    return std::nullopt;
  }
  out.Printf(2, "Part: %s, %u KiB flash\n", name.c_str(),
              static_cast<unsigned>(part->FlashBytes / 1024));
  // The warning does not stop the download, and a MaxBaud of 0 never warns.
  if (const long baud = port.Baud(); part->MaxBaud != 0 && baud > part->MaxBaud) {
    out.Printf(1, "Warning: the %s loader takes at most %ld baud; %ld may fail\n", name.c_str(),
                part->MaxBaud, baud);
  }
  return part;
}

Result SyncFailure(SerialPort& port) {
  Output& out = port.Out();
  // The hang-up is checked first, so a vanished port is reported as PortGone rather than as a
  // loader that did not sync.
  if (port.HasHungUp()) {
    ReportPortGone(port, "the synchronisation");
    return Result::Failure(Reason::PortGone);
  }
  // The part is not known after a failed sync, so the hint uses the lowest limit of any part:
  // 115200 against 38400 prints it, while 38400 does not.
  if (const long baud = port.Baud(), limit = SlowestLoaderLimit(); limit != 0 && baud > limit) {
    out.Printf(1,
                "If the part is an ADuC7060 or ADuC7061, its loader takes at most %ld baud: try "
                "%ld or less\n",
                limit, limit);
  }
  return Result::Failure(Reason::AducNoSync);
}

}  // namespace

// Each option is checked on its own, so several warnings can print together; none of them changes
// the options.
void WarnAboutOptionsForAduc(Output& out, const DownloadOptions& options) {
  if (options.WipeDevice) {
    out.Printf(1,
                "Warning: -wipe does not apply to ADuC70xx: its loader always erases the "
                "whole flash\n");
  }
  if (options.Stream) {
    out.Printf(1,
                "Warning: -stream does not apply to ADuC70xx: its loader takes one packet "
                "at a time, each acknowledged\n");
  }
  if (options.SyncAttemptsGiven) {
    out.Printf(1,
                "Warning: -try does not apply to ADuC70xx: its loader is synchronised with "
                "%d attempts\n",
                kAducSyncAttempts);
  }
}

Result AnalogDevicesDownload(const DownloadOptions& options, const Image& image, SerialPort& port,
                             RunFacts& facts) {
  Output& out = port.Out();
  // Taken before synchronising, so the reported seconds cover the sync, planning, erase, write and
  // verify.
  const std::time_t started = port.System().NowSeconds();
  const std::optional<AducIdentification> identification = AnalogDevicesSynchronize(port);
  if (!identification) {
    return SyncFailure(port);
  }
  // Noted before the detect-only return, so a detect run also records the part.
  NoteAducPart(*identification, facts);
  if (options.DetectOnly) {
    PrintIdentification(out, *identification);
    return Result::Success();
  }

  // Everything that can be checked is checked before the erase.
  const std::optional<AducPart> part = IdentifiedPart(*identification, port);
  if (!part) {
    return Result::Failure(Reason::AducUnknownPart);
  }
  const PlannedAducDownload planned = PlanAducDownload(*part, image, options);
  PrintPlanNotes(out, planned.Notes);
  // The notes are printed first, so a refusal's own message, which the plan keeps as a note,
  // appears before the failure is returned.
  if (planned.Refusal.Failed()) {
    return planned.Refusal;
  }
  if (const Result done = CarryOutAducDownload(planned.Plan, port, facts); done.Failed()) {
    return done;
  }

  // The whole-second difference of two time_t readings, narrowed to int for %d.
  const int seconds = static_cast<int>(port.System().NowSeconds() - started);
  // A progress line like the rest: level 1 says nothing more on success.
  out.Printf(
      2, "Download Finished%s... taking %d seconds, %s\n",
      planned.Plan.Verify ? " and Verified correct" : "", seconds,
      planned.Plan.Start
          ? "code started"
          : "code not started (-donotstart): reset the part with its BM pin high to run it");
  return Result::Success();
}

}  // namespace korvane
