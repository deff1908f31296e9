// The Analog Devices ADuC70xx serial download loader (AN-724): sync with its
// identification, mass erase, then the image in 250-byte write packets.
#pragma once

#include <cstdint>
#include <span>

#include "base/run_options.h"
#include "base/status.h"
#include "image/image.h"
#include "serial/serial_port.h"

namespace korvane {

// Synchronises, erases the flash and writes the image; with DetectOnly it
// only synchronises and prints the loader's identification. A loader that
// never answers the sync fails with status 4, a packet refused three times
// with status 255.
StageResult AnalogDevicesDownload(const DownloadOptions& options, Image& image, SerialPort& port);

// Writes `data` in write packets at loader addresses counted from 0.
// False when a packet was refused three times.
bool AnalogDevicesWrite(SerialPort& port, std::span<const std::uint8_t> data);

}  // namespace korvane
