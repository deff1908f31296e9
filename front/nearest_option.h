// The known option a mistyped one was most likely meant to be.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The option of the command line (main and terminal options) nearest to
// `argument` by edit distance, ignoring ASCII case; options with a value
// are compared without the argument's trailing digits and shown as
// "-try<n>". Never empty.
std::string NearestOptionName(std::string_view argument);

}  // namespace korvane
