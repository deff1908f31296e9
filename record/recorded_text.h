// Names as the result record holds them. JSON text is UTF-8, while a Linux
// file or device name is any bytes but NUL and '/': a name that is not
// UTF-8 is recorded with each byte that belongs to no UTF-8 character
// written as the four characters "\xNN" (hex, upper case), so that no name
// ends a run and none is recorded as another.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// `bytes` as valid UTF-8: unchanged when it is, else with the stray bytes
// escaped as above.
[[nodiscard]] std::string RecordedText(std::string_view bytes);

}  // namespace korvane
