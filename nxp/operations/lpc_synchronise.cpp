#include "nxp/operations/lpc_synchronise.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/abort_check.h"
#include "base/debug_output.h"
#include "base/result.h"
#include "base/text_format.h"
#include "base/wait_units.h"
#include "nxp/isp/answer_lines.h"
#include "nxp/operations/sync_hints.h"
#include "os/system_interface.h"
#include "process/settings_restore.h"
#include "reset/target_reset.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr const char* kSyncAbortedText = "User aborted during synchronisation\n";

// The boot ROM answers "?" at once once it has the baud rate; a short wait
// keeps the attempts quick.
constexpr std::chrono::milliseconds kSyncAnswerWait{100};
// "Synchronized" and the crystal frequency are echoed and confirmed at once.
constexpr std::chrono::milliseconds kHandshakeAnswerWait{1000};
// "K" and "J" get a generous wait: a part still busy from the handshake answers late.
constexpr std::chrono::milliseconds kIdentificationAnswerWait{5000};
// The rest of a "J" answer already under way: its second word follows closely.
constexpr std::chrono::milliseconds kSecondWordWait{100};

Result SynchroniseAttempts(LpcDownload& download, AbortWatch& abort);

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void ReceiveAnswer(LpcDownload& download, std::size_t line_ends, std::chrono::milliseconds wait) {
  std::size_t received = 0;
  ReceiveComPort(download.Link.Port, download.Link.Answer.data(), kLpcAnswerMaxLength, received, line_ends,
                 WholeMilliseconds(wait));
}

// The boot ROM measures the "?" to find the baud rate and answers
// "Synchronized". Without an answer the target is sent into its boot loader
// again before the next attempt.
Result Synchronise(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  out.Printf(2, "Synchronizing (ESC to abort)");
  // Ctrl-C here says so as Escape does; any other signal is named.
  const InterruptNotice notice(kSyncAbortedText, "Synchronisation ended by ");
  AbortWatch abort(download.Abort);
  return SynchroniseAttempts(download, abort);
}

Result SynchroniseAttempts(LpcDownload& download, AbortWatch& abort) {
  Output& out = download.Link.Port.Out();
  SerialPort& port = download.Link.Port;
  for (int attempt = 0; attempt < download.Options.SyncAttempts; ++attempt) {
    if (abort.Requested()) {
      abort.End();
      out.Printf(2, "\n%s", kSyncAbortedText);
      return Result::Failure(Reason::UserAbort);
    }
    out.Printf(2, ".");
    SendComPort(port, "?");

    download.Link.Answer.fill('\0');
    std::size_t received = 0;
    ReceiveComPort(port, download.Link.Answer.data(), kLpcAnswerMaxLength, received, 1,
                   WholeMilliseconds(kSyncAnswerWait));

    // Some parts answer the first "?" with NULs, or echo it.
    char* stripped = download.Link.Answer.data();
    std::size_t remaining = received;
    while (remaining > 0 && (*stripped == '?' || *stripped == '\0')) {
      ++stripped;
      --remaining;
    }
    char prefix[64];
    std::snprintf(prefix, sizeof prefix,
                  "StrippedAnswer(Length=%d): ", static_cast<int>(remaining));
    out.DumpString(3, stripped, remaining, prefix);

    download.StartTime = download.Link.Port.System().NowSeconds();
    NormalizeLineEnds(stripped);
    if (std::strcmp(stripped, "Synchronized\n") == 0) {
      abort.End();
      out.Printf(2, " OK\n");
      return Result::Success();
    }
    if (attempt == 0 && port.HalfDuplex() && port.LineFaults() > 0) {
      // Said at once, while the user can still press Escape.
      PrintFullDuplexHint(out);
    }
    if (port.Gone()) {
      // Said already; further attempts cannot reach the target.
      return Result::Failure(Reason::NoSync);
    }
    if (ResetTarget(download.Lines, port, ResetMode::ProgramMode).Failed()) {
      return Result::Failure(Reason::TargetLines);
    }
  }
  abort.End();
  out.Printf(1, " no answer on '?'\n");
  return Result::Failure(Reason::NoSync);
}

Result ConfirmSynchronisation(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  SendComPort(download.Link.Port, "Synchronized\r\n");
  ReceiveAnswer(download, 2, kHandshakeAnswerWait);
  NormalizeLineEnds(download.Link.Answer.data());
  if (std::strcmp(download.Link.Answer.data(), "Synchronized\nOK\n") != 0) {
    out.Printf(1, "No answer on 'Synchronized'\n");
    if (download.Link.Port.HalfDuplex()) {
      if (download.Link.Port.LineFaults() > 0) PrintFullDuplexHint(out);
    } else if (AnswerFollowsReflection(download.Link.Answer.data(), "Synchronized\n",
                                       "Synchronized\nOK\n")) {
      PrintHalfDuplexHint(out);
    }
    return Result::Failure(Reason::NoSynchronizedAnswer);
  }
  return Result::Success();
}

Result SetOscillator(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  const OscillatorText& oscillator = download.Options.Oscillator;
  out.Printf(3, "Synchronized 1\n");
  out.Printf(3, "Setting oscillator\n");
  const int digits = static_cast<int>(strnlen(oscillator.data(), oscillator.size()));
  char command[128];
  std::snprintf(command, sizeof command, "%.*s\r\n", digits, oscillator.data());
  SendComPort(download.Link.Port, command);
  ReceiveAnswer(download, 2, kHandshakeAnswerWait);
  std::snprintf(command, sizeof command, "%.*s\nOK\n", digits, oscillator.data());
  NormalizeLineEnds(download.Link.Answer.data());
  if (std::strcmp(download.Link.Answer.data(), command) != 0) {
    out.Printf(1, "No answer on Oscillator-Command\n");
    return Result::Failure(Reason::NoOscillatorAnswer);
  }
  return Result::Success();
}

// The flash commands stay locked until the unlock code 23130 is given.
Result Unlock(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  out.Printf(3, "Unlock\n");
  if (!SendAndVerify(download.Link, "U 23130\r\n")) {
    out.Printf(1, "Unlock-Command:\n");
    return Result::Refused(Step::Unlock, GetAndReportErrorNumber(out, download.Link.Answer.data()));
  }
  return Result::Success();
}

// "K" answers its result code and the boot code version as two lines; a
// code other than 0 only loses the version.
Result ReadBootCodeVersion(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  out.Printf(2, "Read bootcode version: ");
  SendComPort(download.Link.Port, "K\r\n");
  ReceiveAnswer(download, 4, kIdentificationAnswerWait);
  char echo[] = "K\r\n";
  NormalizeLineEnds(echo);
  NormalizeLineEnds(download.Link.Answer.data());
  if (!StartsWith(download.Link.Answer.data(), echo)) {
    out.Printf(1, "no answer on Read Boot Code Version\n");
    return Result::Failure(Reason::NoBootCodeAnswer);
  }
  const char* behind_echo = download.Link.Answer.data() + std::strlen(echo);
  if (StartsWith(behind_echo, "0\n")) {
    out.Printf(2, "%s", behind_echo + 2);
    std::string version(behind_echo + 2);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) {
      version.pop_back();
    }
    for (char& c : version) {
      if (c == '\n') c = '.';
    }
    download.BootCode = version;
  } else {
    out.Printf(2, "unknown\n");
  }
  return Result::Success();
}

// A decimal word as the boot ROM prints it; see strtoull for the rules
// (white space skipped, sign taken modulo 2^64, overflow saturates). The
// text is cut behind the digits; `rest` is the text behind the character
// that ended them.
std::uint64_t TakeWord(char* text, char*& rest) {
  char* end = nullptr;
  const std::uint64_t word = std::strtoull(text, &end, 10);
  rest = *end != '\0' ? end + 1 : end;
  *end = '\0';
  return word;
}

// The part line is -detectonly's result, and so shows at level 1 there; it
// is progress otherwise.
int PartLineLevel(const LpcDownload& download) { return download.Options.DetectOnly ? 1 : 2; }

void PrintPartLine(const LpcDownload& download, std::uint64_t first_word,
                   std::uint64_t second_word) {
  Output& out = download.Link.Port.Out();
  const int level = PartLineLevel(download);
  const LpcPartEntry& part = LpcPartOrUnknown(download.DetectedPart);
  if (download.DetectedPart != nullptr && part.Id != first_word) {
    // Found by its second word alone: the flash is that row's, the name
    // may not be.
    out.Printf(level, "a part with the flash of LPC%s, %d kiB FLASH / %d kiB SRAM", part.Product,
               static_cast<int>(part.FlashKiB), static_cast<int>(part.RamKiB));
  } else if (download.DetectedPart != nullptr) {
    out.Printf(level, "LPC%s, %d kiB FLASH / %d kiB SRAM", part.Product,
               static_cast<int>(part.FlashKiB), static_cast<int>(part.RamKiB));
  } else {
    out.Printf(level, "unknown");
  }
  if (part.CheckId2 != 0) {
    out.Printf(level, " (0x%08lX / 0x%08lX -> %08lX)\n", static_cast<unsigned long>(first_word),
               static_cast<unsigned long>(second_word),
               static_cast<unsigned long>(second_word & 0xFF));
  } else {
    out.Printf(level, " (0x%08lX)\n", static_cast<unsigned long>(first_word));
  }
}

// "J" answers its result code and the part identification word; the
// two-bank LPC18xx/LPC43xx parts add a second word that tells their flash
// size.
Result ReadPartIdentification(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  out.Printf(PartLineLevel(download), "Read part ID: ");
  SendComPort(download.Link.Port, "J\r\n");
  ReceiveAnswer(download, 3, kIdentificationAnswerWait);
  char echo[] = "J\r\n";
  NormalizeLineEnds(echo);
  char* answer = download.Link.Answer.data();
  NormalizeLineEnds(answer);
  if (!StartsWith(answer, echo)) {
    out.Printf(1, "no answer on Read Part Id\n");
    return Result::Failure(Reason::NoPartIdAnswer);
  }
  // Behind a result code other than 0 the echo is read instead, which
  // gives 0: the part is then not recognised.
  char* rest = nullptr;
  const std::uint64_t first_word =
      TakeWord(StartsWith(answer, "J\n0\n") ? answer + 4 : answer, rest);
  download.DetectedPart = SearchLpcPartById(first_word);

  std::uint64_t second_word = 0;
  const bool two_words = LpcPartOrUnknown(download.DetectedPart).CheckId2 != 0;
  if (two_words) {
    const std::size_t rest_length = std::strlen(rest);
    if (rest_length == 0 || rest[rest_length - 1] != '\n') {
      // The second word may still be on its way.
      const auto offset = static_cast<std::size_t>(rest - answer);
      if (offset < kLpcAnswerMaxLength) {
        std::size_t received = 0;
        ReceiveComPort(download.Link.Port, rest, kLpcAnswerMaxLength - offset, received, 1,
                       WholeMilliseconds(kSecondWordWait));
      }
    }
    NormalizeLineEnds(rest);
    if (*rest == '\0' || *rest == '\n') {
      out.Printf(1, "incomplete answer on Read Part Id (second configuration word missing)\n");
      return Result::Failure(Reason::NoPartIdAnswer);
    }
    char* behind_second = nullptr;
    second_word = TakeWord(rest, behind_second);
    download.DetectedPart = SearchLpcPartByIds(first_word, second_word);
  }
  PrintPartLine(download, first_word, second_word);
  download.PartIdWords = FormatText("0x%08lX", static_cast<unsigned long>(first_word));
  if (two_words) {
    download.PartIdWords += FormatText(" / 0x%08lX", static_cast<unsigned long>(second_word));
  }
  PartFacts facts;
  facts.Name = download.DetectedPart != nullptr
                   ? "LPC" + std::string(download.DetectedPart->Product)
                   : std::string("unknown");
  facts.Id.push_back(static_cast<std::uint32_t>(first_word));
  if (LpcPartOrUnknown(download.DetectedPart).CheckId2 != 0) {
    facts.Id.push_back(static_cast<std::uint32_t>(second_word));
  }
  facts.BootCode = download.BootCode;
  download.Facts.NotePart(std::move(facts));
  return Result::Success();
}

}  // namespace

Result SynchroniseAndIdentify(LpcDownload& download) {
  for (Result (*step)(LpcDownload&) : {Synchronise, ConfirmSynchronisation, SetOscillator, Unlock,
                                       ReadBootCodeVersion, ReadPartIdentification}) {
    if (const Result result = step(download); result.Failed()) {
      return result;
    }
  }
  return Result::Success();
}

Result RefuseUnknownPart(const LpcDownload& download) {
  if (download.DetectedPart != nullptr) {
    return Result::Success();
  }
  download.Link.Port.Out().Printf(1,
              "korvane does not know this part (part ID %s): its flash sectors and RAM are "
              "unknown, so nothing is done. Parts are added to the table in "
              "nxp/plan/lpc_part_table.cpp, from the ID words and the memory map of the part's "
              "user manual.\n",
              download.PartIdWords.empty() ? "not read" : download.PartIdWords.c_str());
  return Result::Failure(Reason::InternalTable);
}

}  // namespace korvane
