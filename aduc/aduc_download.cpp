#include "aduc/aduc_download.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "aduc/aduc_packet.h"
#include "aduc/aduc_send_packet.h"
#include "aduc/aduc_sync.h"
#include "base/debug_output.h"
#include "serial/settings_restore.h"

namespace korvane {

namespace {

// ADuC70xx flash lives at 0x80000 and is mirrored at 0, where the loader
// writes it. An image that reaches beyond 0x80000 was linked for the flash's
// own address: its flash begins at image offset 0x80000.
constexpr std::size_t kFlashWindow = 0x80000;

constexpr std::uint8_t kMassErasePageCount = 0;

void PrintIdentification(const AducIdentification& identification) {
  DumpString(1, identification.data(), identification.size(), "ADuC identification: ");
}

// A packet that could not be built was reported by FormPacket.
bool SendFormedPacket(SerialPort& port, const std::optional<std::vector<std::uint8_t>>& packet) {
  return packet && AnalogDevicesSendPacket(port, *packet);
}

bool EraseFlash(SerialPort& port) {
  DebugPrintf(2, "Erasing .. ");
  if (!SendFormedPacket(port, FormPacket(kAducCommandErase, 0, &kMassErasePageCount, 1))) {
    return false;
  }
  DebugPrintf(2, "Erased\n");
  return true;
}

// Mass erase, then the image in packets.
StageResult EraseAndWrite(Image& image, SerialPort& port) {
  if (!EraseFlash(port)) {
    return StageResult::Failure(kExitAducPacket);
  }

  // The run sequence pads the buffer to the aligned length; make sure of it
  // so that no read goes past the buffer.
  const auto length = static_cast<std::size_t>(image.Length);
  if (image.Bytes.size() < length) {
    image.Bytes.resize(length, kErasedByte);
  }
  std::span<const std::uint8_t> data(image.Bytes.data(), length);
  if (data.size() > kFlashWindow) {
    DebugPrintf(2, "Note:  Flash remapped 0x80000 to 0.\n");
    data = data.subspan(kFlashWindow);
  }
  if (!AnalogDevicesWrite(port, data)) {
    return StageResult::Failure(kExitAducPacket);
  }
  return StageResult::Success();
}

}  // namespace

bool AnalogDevicesWrite(SerialPort& port, std::span<const std::uint8_t> data) {
  DebugPrintf(2, "Writing %d bytes ", static_cast<int>(data.size()));
  std::uint32_t address = 0;
  while (!data.empty()) {
    const std::size_t count = std::min(data.size(), std::size_t{kAducMaxPacketData});
    if (!SendFormedPacket(port, FormPacket(kAducCommandWrite, address, data.data(),
                                           static_cast<int>(count)))) {
      return false;
    }
    DebugPrintf(2, ".");
    data = data.subspan(count);
    address += static_cast<std::uint32_t>(count);
  }
  return true;
}

StageResult AnalogDevicesDownload(const DownloadOptions& options, Image& image, SerialPort& port) {
  const std::optional<AducIdentification> identification = AnalogDevicesSynchronize(port);
  if (!identification) {
    return StageResult::Failure(kExitAducNoSync);
  }
  if (options.DetectOnly) {
    PrintIdentification(*identification);
    return StageResult::Success();
  }

  // From the mass erase until the last packet, an interruption leaves the
  // part without its code.
  RememberInterruptNotice(
      "Download interrupted: the part holds no valid code until the next download.\n");
  const StageResult written = EraseAndWrite(image, port);
  ForgetInterruptNotice();
  return written;
}

}  // namespace korvane
