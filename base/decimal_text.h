// Numbers typed on the command line, read the way the C library's atol and
// strtol read them, but without their undefined behaviour on overflow.
#pragma once

#include <string_view>

namespace korvane {

// Leading white space of the "C" locale, one optional sign, then decimal
// digits up to the first non-digit; no digits give 0 ("fast" is 0, "12kHz"
// is 12). A value beyond [minimum, maximum] saturates at that bound.
long long LeadingDecimal(std::string_view text, long long minimum, long long maximum);

}  // namespace korvane
