#include "aduc/aduc_download.h"

#include <termios.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aduc/aduc_image.h"
#include "aduc/aduc_packet.h"
#include "aduc/aduc_parts.h"
#include "aduc/aduc_send_packet.h"
#include "aduc/aduc_sync.h"
#include "base/debug_output.h"
#include "base/run_facts.h"
#include "base/progress_line.h"
#include "serial/port_input.h"
#include "process/settings_restore.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

constexpr std::uint8_t kMassErasePageCount = 0;
// The mass erase clears every 512-byte flash page.
constexpr std::uint32_t kAducPageBytes = 512;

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

// The rate the port runs at, in bits per second, as its driver reads it back.
long PortBaud(const SerialPort& port) { return port.Baud; }

// The lowest line-speed limit of any known part's loader; 0 when none has one.
long SlowestLoaderLimit() {
  long limit = 0;
  for (const AducPart& part : AducParts()) {
    if (part.MaxBaud != 0 && (limit == 0 || part.MaxBaud < limit)) limit = part.MaxBaud;
  }
  return limit;
}

std::string HexAddress(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
  return text;
}

// The serial layer names the device when a write or read finds it gone;
// this says where the download was. A hang-up seen only by a wait is named
// here.
void ReportPortGone(const SerialPort& port, const std::string& where) {
  if (!PortGone(port)) {
    DebugPrintf(1, "COM-Port %s went away (hang-up): was the USB adapter unplugged?\n",
                port.SerialPortName != nullptr ? port.SerialPortName : "");
  }
  DebugPrintf(1, "The port went away during %s\n", where.c_str());
}

// Turns a packet that was not acknowledged into the run's failure, with the
// message that says which packet and what happened to it.
Result PacketFailure(PacketOutcome outcome, std::uint8_t command, std::uint32_t address,
                     std::size_t length, const SerialPort& port) {
  switch (outcome) {
    case PacketOutcome::Acknowledged:
      return Result::Success();
    case PacketOutcome::Refused:
      if (command == kAducCommandVerify) {
        // The packet counts from the start of the flash; the user knows the
        // flash by its own addresses.
        const std::uint32_t first = kAducFlashAddress + address;
        const std::uint32_t last = first + static_cast<std::uint32_t>(length > 0 ? length - 1 : 0);
        DebugPrintf(1,
                    "Verify failed: the flash at 0x%08X..0x%08X differs from the image (verify "
                    "packet at offset 0x%08X)\n",
                    static_cast<unsigned>(first), static_cast<unsigned>(last),
                    static_cast<unsigned>(address));
        return Result::Failure(Reason::AducVerifyFailed);
      }
      DebugPrintf(1, "The loader refused the %s packet at 0x%08X three times\n",
                  CommandName(command), static_cast<unsigned>(address));
      return Result::Failure(Reason::AducPacketRefused);
    case PacketOutcome::NoAnswer:
      DebugPrintf(1, "The loader did not answer the %s packet at 0x%08X (sent three times)\n",
                  CommandName(command), static_cast<unsigned>(address));
      return Result::Failure(Reason::AducNoAnswer);
    case PacketOutcome::PortGone:
      ReportPortGone(port, std::string("the ") + CommandName(command) + " packet at " +
                               HexAddress(address));
      return Result::Failure(Reason::PortGone);
  }
  return Result::Failure(Reason::AducPacketRefused);
}

// Builds and sends one packet. A packet that cannot be built is a program
// fault that FormPacket reported; it fails like a refused one.
Result SendPacket(SerialPort& port, std::uint8_t command, std::uint32_t address,
                       std::span<const std::uint8_t> data) {
  const std::optional<std::vector<std::uint8_t>> packet =
      FormPacket(command, address, data.data(), static_cast<int>(data.size()));
  if (!packet) return Result::Failure(Reason::AducPacketRefused);
  return PacketFailure(AnalogDevicesSendPacket(port, *packet), command, address, data.size(),
                       port);
}

// The identification as the record keeps it: its printable characters,
// trimmed.
std::string IdentificationText(const AducIdentification& identification) {
  std::string text;
  for (const std::uint8_t byte : identification) {
    if (byte >= 0x20 && byte < 0x7F) text += static_cast<char>(byte);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void NoteAducPart(const AducIdentification& identification) {
  PartFacts facts;
  facts.Name = std::string(AducProductName(identification));
  facts.SerialNumber = IdentificationText(identification);
  NotePart(std::move(facts));
}

Result EraseFlash(SerialPort& port) {
  DebugPrintf(2, "Erasing .. ");
  if (const Result sent =
          SendPacket(port, kAducCommandErase, 0, std::span(&kMassErasePageCount, 1));
      sent.Failed()) {
    return sent;
  }
  DebugPrintf(2, "Erased\n");
  return Result::Success();
}

// Sends `data` from loader address 0 in packets of up to 250 bytes, each
// byte passed through `transform`, one dot per packet.
template <typename Transform>
Result SendInPackets(SerialPort& port, std::uint8_t command,
                          std::span<const std::uint8_t> data, Transform transform,
                          ProgressLine& progress) {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> payload;
  while (!data.empty()) {
    const std::size_t count = std::min(data.size(), std::size_t{kAducMaxPacketData});
    payload.resize(count);
    std::transform(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count),
                   payload.begin(), transform);
    if (const Result sent = SendPacket(port, command, address, payload); sent.Failed()) {
      return sent;
    }
    if (command == kAducCommandWrite) {
      NoteBytesWritten(count);
    }
    DebugPrintf(2, ".");
    progress.Advance(count);
    data = data.subspan(count);
    address += static_cast<std::uint32_t>(count);
  }
  DebugPrintf(2, "\n");
  progress.Finish();
  return Result::Success();
}

Result WriteFlash(SerialPort& port, std::span<const std::uint8_t> data) {
  ProgressLine progress("Writing", data.size());
  DebugPrintf(2, "Writing %d bytes ", static_cast<int>(data.size()));
  return SendInPackets(port, kAducCommandWrite, data, [](std::uint8_t byte) { return byte; },
                       progress);
}

Result VerifyFlash(SerialPort& port, std::span<const std::uint8_t> data) {
  ProgressLine progress("Verifying", data.size());
  DebugPrintf(2, "Verifying %d bytes ", static_cast<int>(data.size()));
  return SendInPackets(port, kAducCommandVerify, data, AducVerifyByte, progress);
}

Result StartCode(SerialPort& port) {
  DebugPrintf(2, "Starting the code\n");
  return SendPacket(port, kAducCommandRun, kAducRunUserCodeAddress, {});
}

// From the mass erase until the last packet is written, an interruption
// leaves the part without its code.
Result EraseAndWrite(SerialPort& port, std::span<const std::uint8_t> data,
                          bool linked_at_flash, const AducPart& part) {
  const InterruptNotice notice(
      "Download interrupted: the part holds no valid code until the next download.\n");
  if (const Result erased = EraseFlash(port); erased.Failed()) {
    return erased;
  }
  NoteSectorsErased(part.FlashBytes / kAducPageBytes);
  if (linked_at_flash) {
    DebugPrintf(2, "Note:  Flash remapped 0x80000 to 0.\n");
  }
  return WriteFlash(port, data);
}

void PrintIdentification(const AducIdentification& identification) {
  DumpString(1, identification.data(), identification.size(), "ADuC identification: ");
}

// The part the identification names, with its line-speed warning; nothing
// (after the message) for a name korvane does not know.
std::optional<AducPart> IdentifiedPart(const AducIdentification& identification,
                                       const SerialPort& port) {
  const std::string name(AducProductName(identification));
  const std::optional<AducPart> part = FindAducPart(name);
  if (!part) {
    PrintIdentification(identification);
    DebugPrintf(1,
                "Unknown ADuC70xx part \"%s\": its flash size is not known, so nothing was "
                "erased.\n",
                name.c_str());
    return std::nullopt;
  }
  DebugPrintf(2, "Part: %s, %u KiB flash\n", name.c_str(),
              static_cast<unsigned>(part->FlashBytes / 1024));
  if (const long baud = PortBaud(port); part->MaxBaud != 0 && baud > part->MaxBaud) {
    DebugPrintf(1, "Warning: the %s loader takes at most %ld baud; %ld may fail\n", name.c_str(),
                part->MaxBaud, baud);
  }
  return part;
}

Result SyncFailure(SerialPort& port) {
  if (PortHasGone(port)) {
    ReportPortGone(port, "the synchronisation");
    return Result::Failure(Reason::PortGone);
  }
  if (const long baud = PortBaud(port), limit = SlowestLoaderLimit(); limit != 0 && baud > limit) {
    DebugPrintf(1,
                "If the part is an ADuC7060 or ADuC7061, its loader takes at most %ld baud: try "
                "%ld or less\n",
                limit, limit);
  }
  return Result::Failure(Reason::AducNoSync);
}

}  // namespace

void WarnAboutOptionsForAduc(const DownloadOptions& options) {
  if (options.WipeDevice) {
    DebugPrintf(1, "Warning: -wipe does not apply to ADuC70xx: its loader always erases the "
                   "whole flash\n");
  }
  if (options.Stream) {
    DebugPrintf(1, "Warning: -stream does not apply to ADuC70xx: its loader takes one packet "
                   "at a time, each acknowledged\n");
  }
  if (options.SyncAttemptsGiven) {
    DebugPrintf(1, "Warning: -try does not apply to ADuC70xx: its loader is synchronised with "
                   "%d attempts\n",
                kAducSyncAttempts);
  }
}

Result AnalogDevicesDownload(const DownloadOptions& options, Image& image, SerialPort& port) {
  const std::time_t started = System().NowSeconds();
  const std::optional<AducIdentification> identification = AnalogDevicesSynchronize(port);
  if (!identification) {
    return SyncFailure(port);
  }
  NoteAducPart(*identification);
  if (options.DetectOnly) {
    PrintIdentification(*identification);
    return Result::Success();
  }

  // Everything that can be checked is checked before the erase.
  const std::optional<AducPart> part = IdentifiedPart(*identification, port);
  if (!part) {
    return Result::Failure(Reason::AducUnknownPart);
  }
  const AducFlashImage placed = PlaceAducImage(image);
  if (placed.Outcome.Failed()) {
    return placed.Outcome;
  }
  if (placed.Length > part->FlashBytes) {
    DebugPrintf(1,
                "The image (%zu bytes) does not fit the %u bytes of %s flash; nothing was "
                "erased.\n",
                placed.Length, static_cast<unsigned>(part->FlashBytes),
                std::string(part->Name).c_str());
    return Result::Failure(Reason::AducImageTooLarge);
  }
  // The run sequence pads the buffer to the aligned length; make sure of it
  // so that no read goes past the buffer.
  if (image.Bytes.size() < placed.ImageOffset + placed.Length) {
    image.Bytes.resize(placed.ImageOffset + placed.Length, kErasedByte);
  }
  const std::span<const std::uint8_t> data = AducFlashBytes(image, placed);

  NoteImageWritten(kAducFlashAddress, data);
  const Result written = EraseAndWrite(port, data, placed.LinkedAtFlash, *part);
  if (written.Failed()) {
    return written;
  }
  if (options.VerifyFlash) {
    if (const Result verified = VerifyFlash(port, data); verified.Failed()) {
      return verified;
    }
  }
  if (!options.NoStart) {
    if (const Result run = StartCode(port); run.Failed()) {
      return run;
    }
    NoteStarted();
  }

  const int seconds = static_cast<int>(System().NowSeconds() - started);
  // A progress line like the rest: level 1 says nothing more on success.
  DebugPrintf(2, "Download Finished%s... taking %d seconds, %s\n",
              options.VerifyFlash ? " and Verified correct" : "", seconds,
              options.NoStart
                  ? "code not started (-donotstart): reset the part with its BM pin high to run it"
                  : "code started");
  return Result::Success();
}

}  // namespace korvane
