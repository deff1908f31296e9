/*
 * Warns when an LPC177x/LPC178x part is to be programmed at a port rate above 57600 baud. The part
 * is recognised by the leading digits of its product name. The port's output speed is looked up in
 * a table of the fast Linux rates. A rate not in that table produces no warning.
 */
#include "nxp/isp_speed_limit.h"

#include <termios.h>

#include <cstdint>
#include <string_view>

#include "base/debug_output.h"

namespace korvane {

namespace {

constexpr std::uint32_t kLpc177x8xIspLimit = 57600;

// The rates above the limit that a Linux port can be set to.
struct SpeedRate {
  // cfgetospeed yields a termios constant such as B115200, not a number of baud, so each constant
  // is paired with its rate.
  speed_t speed;
  std::uint32_t rate;
};
constexpr SpeedRate kFastRates[] = {
    {B115200, 115200}, {B230400, 230400}, {B460800, 460800},   {B500000, 500000},
    {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
    {B3500000, 3500000}, {B4000000, 4000000},
};

bool IsLpc177x8x(const LpcPartEntry& part) {
  // A part with no product name is never treated as LPC177x/8x.
  if (part.Product == nullptr) {
    return false;
  }
  const std::string_view product = part.Product;
  return product.starts_with("177") || product.starts_with("178");
}

}  // namespace

void WarnAboveIspSpeedLimit(const LpcDownload& download) {
  if (!IsLpc177x8x(download.Part)) {
    return;
  }
  const speed_t speed = cfgetospeed(&download.Port.PortSettings);
  for (const SpeedRate& fast : kFastRates) {
    // A rate of 57600 or lower has no entry here, so the loop finds no match and prints nothing.
    if (fast.speed == speed && fast.rate > kLpc177x8xIspLimit) {
      DebugPrintf(1,
                  "Warning: the UART ISP of LPC%s is not reliable above %u baud "
                  "(errata ISP.1); %u baud may fail.\n",
                  download.Part.Product, static_cast<unsigned>(kLpc177x8xIspLimit),
                  static_cast<unsigned>(fast.rate));
      return;
    }
  }
}

}  // namespace korvane
