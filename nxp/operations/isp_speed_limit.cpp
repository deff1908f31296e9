/*
 * Warns when an LPC177x/8x part is used above 57600 baud. Such a part is recognised by a product
 * name starting with 177 or 178. Other parts and slower rates pass silently.
 */
#include "nxp/operations/isp_speed_limit.h"

#include <cstdint>
#include <string_view>

#include "base/debug_output.h"

namespace korvane {

namespace {

constexpr std::uint32_t kLpc177x8xIspLimit = 57600;

bool IsLpc177x8x(const LpcPartEntry& part) {
  // A row without a product name never matches.
  if (part.Product == nullptr) {
    return false;
  }
  const std::string_view product = part.Product;
  return product.starts_with("177") || product.starts_with("178");
}

}  // namespace

void WarnAboveIspSpeedLimit(Output& out, const LpcPartEntry& part, long baud) {
  if (!IsLpc177x8x(part)) {
    return;
  }
  if (baud > static_cast<long>(kLpc177x8xIspLimit)) {
    out.Printf(1,
                "Warning: the UART ISP of LPC%s is not reliable above %u baud "
                "(errata ISP.1); %ld baud may fail.\n",
                part.Product, static_cast<unsigned>(kLpc177x8xIspLimit), baud);
  }
}

}  // namespace korvane
