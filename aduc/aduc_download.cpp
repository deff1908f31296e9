#include "aduc/aduc_download.h"

#include <algorithm>
#include <cstddef>

#include "aduc/aduc_packet.h"
#include "aduc/aduc_sync.h"
#include "front/debug_output.h"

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

void EraseFlash(IspContext& context) {
  DebugPrintf(2, "Erasing .. ");
  AnalogDevicesSendPacket(context, FormPacket(kAducCommandErase, 0, &kMassErasePageCount, 1));
  DebugPrintf(2, "Erased\n");
}

}  // namespace

void AnalogDevicesWrite(IspContext& context, std::span<const std::uint8_t> data) {
  DebugPrintf(2, "Writing %d bytes ", static_cast<int>(data.size()));
  std::uint32_t address = 0;
  while (!data.empty()) {
    const std::size_t count = std::min(data.size(), std::size_t{kAducMaxPacketData});
    AnalogDevicesSendPacket(
        context, FormPacket(kAducCommandWrite, address, data.data(), static_cast<int>(count)));
    DebugPrintf(2, ".");
    data = data.subspan(count);
    address += static_cast<std::uint32_t>(count);
  }
}

int AnalogDevicesDownload(IspContext& context) {
  const AducIdentification identification = AnalogDevicesSynchronize(context);
  if (context.DetectOnly) {
    PrintIdentification(identification);
    return 0;
  }

  EraseFlash(context);

  // The run sequence pads the buffer to the aligned length; make sure of it
  // so that no read goes past the buffer.
  const auto length = static_cast<std::size_t>(context.ImageLength);
  if (context.Image.size() < length) {
    context.Image.resize(length, kErasedByte);
  }
  std::span<const std::uint8_t> image(context.Image.data(), length);
  if (image.size() > kFlashWindow) {
    DebugPrintf(2, "Note:  Flash remapped 0x80000 to 0.\n");
    image = image.subspan(kFlashWindow);
  }
  AnalogDevicesWrite(context, image);
  return 0;
}

}  // namespace korvane
