// The banner and the usage text shown when the command line is too short.
#pragma once

#include <string>
#include <string_view>

#include "base/debug_output.h"

namespace korvane {

// The usage text, every line ending in a line feed.
extern const std::string_view kUsageText;

// What "--help" shows behind the usage text: the options it does not list,
// the output levels, with the port paragraph (serial/port_texts.h) between
// the two parts; PrintHelp adds the exit statuses
// (front/status_table_text.h) and kUsagePermissions.
extern const std::string_view kUsageDetails;
extern const std::string_view kUsageDetailsAfterPorts;
// The permissions note that ends the help, after the exit-status table.
extern const std::string_view kUsagePermissions;

// "Mmm D YYYY, HH:MM:SS" from the compiler's __DATE__ ("Mmm DD YYYY", the
// day padded with a blank) and __TIME__ ("HH:MM:SS").
std::string FormatBuildDate(std::string_view compiler_date, std::string_view compiler_time);

// The build date and time of this program in that form.
std::string BuildDateText();

// The banner: program, targets, version with build date, attribution, an
// empty line.
std::string BannerText();

// Prints the banner at level 2 and the usage text at level 1.
void PrintBannerAndUsage(Output& out);

// "--help": the banner, the usage text and the details behind it.
void PrintHelp(Output& out);

}  // namespace korvane
