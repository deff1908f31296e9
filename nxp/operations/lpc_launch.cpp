#include "nxp/operations/lpc_launch.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/debug_output.h"
#include "base/wait_units.h"
#include "nxp/isp/answer_lines.h"
#include "nxp/isp/isp_commands.h"
#include "os/system_interface.h"
#include "process/settings_restore.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

// The boot ROM's "0" to the go command, before it jumps to the new code.
constexpr std::chrono::milliseconds kGoAnswerWait{5000};
// For a RAM image only a short while: code started in RAM may take the port
// over at once, and silence counts as started.
constexpr std::chrono::milliseconds kRamGoAnswerWait{500};

// The run resets the target after the download when it can drive the reset
// line: GPIO lines, or the port's modem lines where the port has them.
bool ResetLinesWired(const TargetLines& lines) {
  const TargetLineOptions& wiring = lines.Wiring;
  if (wiring.GpioPins()) {
    return true;
  }
  return wiring.ControlLines && !lines.ModemLinesUnavailable;
}

Result GoFailed(Output& out, const char* answer) {
  out.Printf(2, "Failed to run the new downloaded code: ");
  return Result::Refused(Step::Go, GetAndReportErrorNumber(out, answer));
}

// Reads the answer to the go command into the link's answer buffer,
// normalised, its echo put back where echo is off, the switch-over's noise
// (bytes with the top bit set) cut off its end. Returns the bytes kept.
std::size_t ReadGoAnswer(LpcDownload& download, const std::string& go_command,
                         std::chrono::milliseconds wait) {
  char* answer = download.Link.Answer.data();
  std::size_t received = 0;
  ReceiveComPort(download.Link.Port, answer, kLpcAnswerMaxLength, received,
                 AnswerLineEnds(download.Link, 2), WholeMilliseconds(wait));
  if (received == 0) {
    answer[0] = '\0';
    return 0;
  }
  PutBackEcho(download.Link, go_command.c_str(), answer, kLpcAnswerBufferSize, received);
  while (received > 0 && (static_cast<unsigned char>(answer[received - 1]) & 0x80) != 0) {
    --received;
  }
  answer[received] = '\0';
  NormalizeLineEnds(answer);
  return received;
}

// The answer holds the go command's echo and a result code other than 0.
bool GoRefused(const char* answer, const std::string& go_command) {
  const std::size_t echo = go_command.size() - 2;  // without "\r\n"
  if (std::strncmp(answer, go_command.c_str(), echo) != 0 || answer[echo] != '\n') {
    return false;
  }
  const char* code = answer + echo + 1;
  return *code >= '0' && *code <= '9' && !(code[0] == '0' && (code[1] == '\n' || code[1] == '\0'));
}

}  // namespace

Result StartNewCode(const DownloadPlan& plan, LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  SerialPort& port = download.Link.Port;
  const ChipVariant variant = plan.Part.Variant;
  const int seconds = static_cast<int>(port.System().NowSeconds() - download.StartTime);
  if (plan.Verify && download.Facts.NotVerified()) {
    out.Printf(2, "Download Finished, not verified... taking %d seconds\n", seconds);
  } else if (plan.Verify) {
    out.Printf(2, "Download Finished and Verified correct... taking %d seconds\n", seconds);
  } else {
    out.Printf(2, "Download Finished... taking %d seconds\n", seconds);
  }

  // The two-bank parts boot from the bank named active (UM10430/UM10503,
  // "Set active boot flash bank"); the download wrote bank A.
  if (plan.SetBootBankA && !SendAndVerify(download.Link, "S 0\r\n")) {
    out.Printf(1, "Wrong answer on SetActiveBootFlashBank-Command\n");
    return Result::Refused(Step::SetBootBank, GetAndReportErrorNumber(out, download.Link.Answer.data()));
  }
  switch (plan.Start) {
    case Launch::NotStarted:
      return Result::Success();
    case Launch::LeftForReset:
      out.Printf(1,
                  "Not started: the image leaves sector 0 alone and names no start address "
                  "(reset the part to run it).\n");
      return Result::Success();
    case Launch::ResetStarts:
      // An image without a start address is released by a reset, which
      // boots bank A: the run resets the target when its reset line is wired.
      if (!ResetLinesWired(download.Lines)) {
        out.Printf(2,
                    "The image has no start address: a reset of the target starts the new code.\n");
      }
      return Result::Success();
    case Launch::ResetForEntry:
      // "G" wants a word-aligned address; a reset boots the new flash code.
      if (!ResetLinesWired(download.Lines)) {
        out.Printf(1,
                    "Not started: the entry 0x%08lX is not on a word boundary, where the go "
                    "command cannot start it (reset the part to run it).\n",
                    static_cast<unsigned long>(plan.StartAddress));
        return Result::Success();
      }
      out.Printf(2,
                  "The entry 0x%08lX is not on a word boundary, where the go command cannot "
                  "start it: a reset of the target starts the new code.\n",
                  static_cast<unsigned long>(plan.StartAddress));
      return Result::Success();
    case Launch::EntryUnreachable:
      out.Printf(1,
                  "Not started: the RAM image's entry 0x%08lX is not on a word boundary, where "
                  "the go command cannot start it, and a reset boots the flash.\n",
                  static_cast<unsigned long>(plan.StartAddress));
      return Result::Success();
    case Launch::GoOrReset:
      // Under the boot ROM's overlay a ROM may refuse the go command, or
      // take it and jump into its own vectors; a reset runs the code on
      // every part.
      if (ResetLinesWired(download.Lines)) {
        out.Printf(2,
                    "The entry 0x%08lX lies below 0x200, under the boot ROM's overlay, where the "
                    "go command may not start it: a reset of the target starts the new code.\n",
                    static_cast<unsigned long>(plan.StartAddress));
        download.ResetStartsCode = true;
        return Result::Success();
      }
      break;
    case Launch::Go:
      break;
  }

  out.Printf(2, "Now launching the brand new code\n");
  const std::string go_command = GoCommand(variant, plan.StartAddress);
  SendComPort(port, go_command.c_str());
  // The ROM answers before it jumps, for RAM images too: a refusal is
  // read with its code; silence, or the new code's own output, counts as
  // started. Only a half-duplex line that spoilt the command's reflection
  // tells that the boot ROM may not have heard it right.
  if (plan.RamResident) {
    if (port.TakeLineFault()) {
      return GoFailed(out, "");
    }
    const char* answer = download.Link.Answer.data();
    ReadGoAnswer(download, go_command, kRamGoAnswerWait);
    if (GoRefused(answer, go_command)) {
      return GoFailed(out, answer);
    }
    download.Facts.NoteStarted();
    return Result::Success();
  }

  // The boot ROM answers "0" before it jumps; what the new code sends may
  // follow, and bytes with the top bit set are noise of the switch-over.
  const std::size_t received = ReadGoAnswer(download, go_command, kGoAnswerWait);
  const char* answer = download.Link.Answer.data();
  if (plan.Start == Launch::GoOrReset && GoRefused(answer, go_command)) {
    const std::uint8_t code = GetAndReportErrorNumber(out, answer);
    out.Printf(1,
                "Programmed, not started: the boot ROM refused the go command at 0x%08lX "
                "(result %u), below 0x200 under its overlay. Reset the part to run the new "
                "code.\n",
                static_cast<unsigned long>(plan.StartAddress), static_cast<unsigned>(code));
    return Result::Success();
  }
  const std::string expected = GoAnswer(variant, plan.StartAddress);
  if (received == 0 || std::strncmp(answer, expected.c_str(), expected.size()) != 0) {
    return GoFailed(out, answer);
  }
  download.Facts.NoteStarted();
  if (plan.Start == Launch::GoOrReset) {
    out.Printf(1,
                "The go command at 0x%08lX was taken, below 0x200 under the boot ROM's overlay, "
                "where some boot ROMs do not run the code: a reset of the target starts it for "
                "certain.\n",
                static_cast<unsigned long>(plan.StartAddress));
  }
  return Result::Success();
}

}  // namespace korvane
