// The Analog Devices ADuC70xx serial download loader (AN-724): sync with its
// identification, mass erase, then the image in 250-byte write packets.
#pragma once

#include <cstdint>
#include <span>

#include "front/isp_context.h"

namespace korvane {

// Synchronises, erases the flash and writes the image; with DetectOnly it
// only synchronises and prints the loader's identification. Returns 0;
// failures end the process (status 4 or 255).
int AnalogDevicesDownload(IspContext& context);

// Writes `data` in write packets at loader addresses counted from 0.
void AnalogDevicesWrite(IspContext& context, std::span<const std::uint8_t> data);

// Sends a packet built by FormPacket and waits for its acknowledgement, at
// most three times. Returns only when the loader acknowledged it; ends the
// process with status 255 otherwise.
void AnalogDevicesSendPacket(IspContext& context, std::span<const std::uint8_t> packet);

}  // namespace korvane
