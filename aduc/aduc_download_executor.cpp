/*
 * Sends an ADuC70xx download plan to the loader packet by packet and turns each packet's outcome
 * into the run's Result. CarryOutAducDownload runs the steps in a fixed order: the erase and write
 * under one interrupt notice, then the verify pass when planned, then the run packet when planned,
 * and the first failed step ends the run. Every packet goes through SendPacket, which builds it
 * with FormPacket, sends it and maps the outcome through PacketFailure. Write and verify share
 * SendInPackets, differing only in command and byte transform.
 */
#include "aduc/aduc_download_executor.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aduc/aduc_image.h"
#include "aduc/aduc_packet.h"
#include "aduc/aduc_port_gone.h"
#include "aduc/aduc_send_packet.h"
#include "base/debug_output.h"
#include "base/progress_line.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

// The erase packet's only data byte: a page count of 0 asks for the mass erase, as
// kAducMassErasePacket has it.
constexpr std::uint8_t kMassErasePageCount = 0;

// Names the command in failure messages; any byte other than the four commands gives "unknown".
const char* CommandName(std::uint8_t command) {
  switch (command) {
    case kAducCommandErase:
      return "erase";
    case kAducCommandWrite:
      return "write";
    case kAducCommandVerify:
      return "verify";
    case kAducCommandRun:
      return "run";
    default:
      return "unknown";
  }
}

std::string HexAddress(std::uint32_t address) {
  char text[16];
  // "0x", eight hex digits and the terminator fit in 16 bytes: 0x80000 becomes "0x00080000".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
  return text;
}

// Turns a packet that was not acknowledged into the run's failure, with the
// message that says which packet and what happened to it.
Result PacketFailure(PacketOutcome outcome, std::uint8_t command, std::uint32_t address,
                     std::size_t length, const SerialPort& port) {
  Output& out = port.Out();
  switch (outcome) {
    case PacketOutcome::Acknowledged:
      return Result::Success();
    case PacketOutcome::Refused:
      // Only a refused verify packet is a mismatch; a refused erase, write or run packet is
      // reported as refused.
      if (command == kAducCommandVerify) {
        // The packet counts from the start of the flash; the user knows the
        // flash by its own addresses.
        const std::uint32_t first = kAducFlashAddress + address;
        // A length of 0 gives the one-byte range first..first. Example: offset 0xFA with 250 bytes
        // gives 0x000800FA..0x000801F3.
        const std::uint32_t last = first + static_cast<std::uint32_t>(length > 0 ? length - 1 : 0);
        out.Printf(1,
                    "Verify failed: the flash at 0x%08X..0x%08X differs from the image (verify "
                    "packet at offset 0x%08X)\n",
                    static_cast<unsigned>(first), static_cast<unsigned>(last),
                    static_cast<unsigned>(address));
        return Result::Failure(Reason::AducVerifyFailed);
      }
      out.Printf(1, "The loader refused the %s packet at 0x%08X three times\n",
                  CommandName(command), static_cast<unsigned>(address));
      return Result::Failure(Reason::AducPacketRefused);
    case PacketOutcome::NoAnswer:
      out.Printf(1, "The loader did not answer the %s packet at 0x%08X (sent three times)\n",
                  CommandName(command), static_cast<unsigned>(address));
      return Result::Failure(Reason::AducNoAnswer);
    case PacketOutcome::PortGone:
      ReportPortGone(
          port, std::string("the ") + CommandName(command) + " packet at " + HexAddress(address));
      return Result::Failure(Reason::PortGone);
  }
  // A PacketOutcome outside the four named values lands here and is reported as a refusal with no
  // message.
  return Result::Failure(Reason::AducPacketRefused);
}

// Builds and sends one packet. A packet that cannot be built is a program
// fault that FormPacket reported; it fails like a refused one.
Result SendPacket(SerialPort& port, std::uint8_t command, std::uint32_t address,
                  std::span<const std::uint8_t> data) {
  const std::optional<std::vector<std::uint8_t>> packet =
      FormPacket(port.Out(), command, address, data.data(), static_cast<int>(data.size()));
  if (!packet) return Result::Failure(Reason::AducPacketRefused);
  // The length passed on is that of the data, not the packet, so a verify range covers exactly the
  // data bytes.
  return PacketFailure(AnalogDevicesSendPacket(port, *packet), command, address, data.size(), port);
}

Result EraseFlash(SerialPort& port) {
  Output& out = port.Out();
  out.Printf(2, "Erasing .. ");
  // A span of one byte over the constant: the page count 0.
  if (const Result sent =
          SendPacket(port, kAducCommandErase, 0, std::span(&kMassErasePageCount, 1));
      sent.Failed()) {
    return sent;
  }
  out.Printf(2, "Erased\n");
  return Result::Success();
}

// Sends the plan's blocks as `command` packets, each byte passed through
// `transform`, one dot per packet.
template <typename Transform>
Result SendInPackets(SerialPort& port, std::uint8_t command, const AducDownloadPlan& plan,
                     Transform transform, ProgressLine& progress, RunFacts& facts) {
  Output& out = port.Out();
  const std::span<const std::uint8_t> data = plan.Data;
  std::vector<std::uint8_t> payload;
  for (const AducBlock& block : plan.Blocks) {
    // The blocks come from BlocksOf over the same length Data was sized to, so every subspan lies
    // inside Data.
    const std::span<const std::uint8_t> bytes = data.subspan(block.Address, block.Length);
    // One buffer serves every block; resizing makes the shorter last block send only its own
    // bytes.
    payload.resize(bytes.size());
    std::transform(bytes.begin(), bytes.end(), payload.begin(), transform);
    if (const Result sent = SendPacket(port, command, block.Address, payload); sent.Failed()) {
      return sent;
    }
    // Only write packets count as bytes written; verify packets resend the same blocks without
    // touching that count.
    if (command == kAducCommandWrite) {
      facts.NoteBytesWritten(block.Length);
    }
    out.Printf(2, ".");
    // Advanced by data bytes, matching the total given to the ProgressLine.
    progress.Advance(block.Length);
  }
  out.Printf(2, "\n");
  progress.Finish();
  return Result::Success();
}

Result WriteFlash(SerialPort& port, const AducDownloadPlan& plan, RunFacts& facts) {
  Output& out = port.Out();
  ProgressLine progress(out, port.System(), "Writing", plan.Data.size());
  out.Printf(2, "Writing %d bytes ", static_cast<int>(plan.Data.size()));
  return SendInPackets(
      port, kAducCommandWrite, plan, [](std::uint8_t byte) { return byte; }, progress, facts);
}

Result VerifyFlash(SerialPort& port, const AducDownloadPlan& plan, RunFacts& facts) {
  Output& out = port.Out();
  ProgressLine progress(out, port.System(), "Verifying", plan.Data.size());
  out.Printf(2, "Verifying %d bytes ", static_cast<int>(plan.Data.size()));
  // Verify packets carry each byte rotated left by three bits, so 0x81 is sent as 0x0C.
  return SendInPackets(port, kAducCommandVerify, plan, AducVerifyByte, progress, facts);
}

Result StartCode(SerialPort& port) {
  Output& out = port.Out();
  out.Printf(2, "Starting the code\n");
  // A run packet has no data; its address 0 selects the jump to user code.
  return SendPacket(port, kAducCommandRun, kAducRunUserCodeAddress, {});
}

// From the mass erase until the last packet is written, an interruption
// leaves the part without its code.
Result EraseAndWrite(SerialPort& port, const AducDownloadPlan& plan, RunFacts& facts) {
  Output& out = port.Out();
  // Its lifetime spans the erase and the write only and ends before any verify or start.
  const InterruptNotice notice(
      "Download interrupted: the part holds no valid code until the next download.\n");
  if (const Result erased = EraseFlash(port); erased.Failed()) {
    return erased;
  }
  // Noted only once the erase was acknowledged; the count is the plan's, every page of the part's
  // flash.
  facts.NoteSectorsErased(plan.ErasedPages);
  if (plan.LinkedAtFlash) {
    out.Printf(2, "Note:  Flash remapped 0x80000 to 0.\n");
  }
  return WriteFlash(port, plan, facts);
}

}  // namespace

Result CarryOutAducDownload(const AducDownloadPlan& plan, SerialPort& port, RunFacts& facts) {
  // Noted at the flash address before any packet goes out, so a failed run still records what it
  // was to write.
  facts.NoteImageWritten(kAducFlashAddress, plan.Data);
  if (const Result written = EraseAndWrite(port, plan, facts); written.Failed()) {
    return written;
  }
  if (plan.Verify) {
    if (const Result verified = VerifyFlash(port, plan, facts); verified.Failed()) {
      return verified;
    }
  }
  if (plan.Start) {
    if (const Result run = StartCode(port); run.Failed()) {
      return run;
    }
    facts.NoteStarted();
  }
  return Result::Success();
}

}  // namespace korvane
