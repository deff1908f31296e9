// The known option a mistyped one was most likely meant to be.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The option of the command line (main and terminal options) nearest to
// `argument`, ignoring ASCII case: among the options that begin with the
// typed word if there are any ("-erase" is "-eraseonly"), else among all,
// the one fewest edits away. Options with a value are compared without the
// argument's trailing digits. The option is shown as the usage text writes
// it ("-try<n>", "-gpiochip<c>"). Nothing when no option is near enough
// to be what was meant: a word that begins an option counts from two
// letters on, and otherwise at most half the typed letters (one at least)
// may differ, so that an unrelated word ("--quiet", "-q", "--port") is
// never pointed at an option that erases or writes.
std::optional<std::string> NearestOptionName(std::string_view argument);

}  // namespace korvane
