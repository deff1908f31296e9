#include "base/debug_output.h"
#include "nxp/isp/raw_transfer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/result.h"
#include "base/wait_units.h"
#include "serial/port_send.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr std::uint64_t kRawChunkBytes = 256;
// The echo of one chunk: seconds on a slow line, longer while the ROM holds it with XOFF.
constexpr std::chrono::milliseconds kChunkEchoWait{10000};

}  // namespace

Result SendRawBlock(IspLink& link, const Image& image, std::uint64_t image_offset,
                    std::uint64_t length) {
  Output& out = link.Port.Out();
  // Bytes from the image; past its end 0xFF, what erased flash holds.
  const std::uint64_t image_end = std::min<std::uint64_t>(image.Length, image.Bytes.size());
  if (image_offset > image_end) {
    return Result::Failure(Reason::DataEchoWrong);
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(length), kErasedByte);
  const std::uint64_t from_image = std::min(length, image_end - image_offset);
  std::memcpy(block.data(), image.Bytes.data() + image_offset,
              static_cast<std::size_t>(from_image));
  SerialPort& port = link.Port;
  // Echo off: the whole block in one go, nothing comes back.
  if (link.EchoOff) {
    SendComPortBlock(port, block.data(), block.size());
    return port.Gone() || port.TakeLineFault() ? Result::Failure(Reason::DataEchoWrong)
                                                      : Result::Success();
  }
  std::array<std::uint8_t, kRawChunkBytes> echo;
  for (std::uint64_t sent = 0; sent < length;) {
    const auto chunk = static_cast<std::size_t>(std::min(kRawChunkBytes, length - sent));
    const std::uint8_t* bytes = block.data() + sent;
    SendComPortBlock(port, bytes, chunk);
    echo.fill(0);
    if (!ReceiveComPortBlockComplete(out, port, echo.data(), chunk, WholeMilliseconds(kChunkEchoWait)) ||
        std::memcmp(echo.data(), bytes, chunk) != 0) {
      return Result::Failure(Reason::DataEchoWrong);
    }
    sent += chunk;
  }
  return Result::Success();
}

}  // namespace korvane
