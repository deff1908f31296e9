// The boot ROM's read-memory command ("R address count"): the ROM answers
// its result code, then the data. UU-encoded families send lines of up to
// 45 bytes with the decimal sum of each group of 20 lines (and of the last
// group) behind it; the host answers "OK", or "RESEND" to have the group
// again. LPC8xx parts send the bytes raw, without sums.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/serial_port.h"

namespace korvane {

class ProgressLine;

// Reads `bytes.size()` bytes (a multiple of 4) from the word-aligned
// `address` of a part of the `variant` family (LPC8xx: raw data). Fails
// with Step::Read and the ROM's result code when it refuses the command (its
// answer then in `answer`), or with Reason::ReadFailed when the data did not
// come intact. A `progress` line, when given, advances with every block read.
Result ReadMemory(IspLink& link, ChipVariant variant,
                  std::uint64_t address, std::span<std::uint8_t> bytes,
                  ProgressLine* progress = nullptr);

// Decodes one UU line (without its line end) into `bytes`; the number of
// bytes, or -1 for a line that is no UU line or does not fit.
int DecodeUuLine(std::string_view line, std::span<std::uint8_t> bytes);

}  // namespace korvane
