#include "front/usage_text.h"

#include <string>

#include "base/debug_output.h"
#include "base/version.h"

namespace korvane {

const std::string_view kUsageText =
    "Syntax:  korvane [Options] file[ file[ ...]] comport baudrate Oscillator_in_kHz\n"
    "\n"
    "Example: korvane test.hex com1 115200 14746\n"
    "\n"
    "Options: -bin         for uploading binary file\n"
    "         -hex         for uploading file in intel hex format (default)\n"
    "         -term        for starting terminal after upload\n"
    "         -termonly    for starting terminal without an upload\n"
    "         -localecho   for local echo in terminal\n"
    "         -detectonly  detect only used LPC chiptype (NXPARM only)\n"
    "         -debug0      for no debug\n"
    "         -debug3      for progress info only\n"
    "         -debug5      for full debug\n"
    "         -donotstart  do not start MCU after download\n"
    "         -try<n>      try n times to synchronise\n"
    "                      (ADUC70xx: always 5 attempts)\n"
    "         -wipe        Erase entire device before upload\n"
    "                      (the ADUC70xx loader always erases it all)\n"
    "         -control     for controlling RS232 lines for easier booting\n"
    "                      (Reset = DTR, EnableBootLoader = RTS)\n"
    "         -gpiorst<n>  for controlling RST pin (Reset) with GPIO\n"
    "         -gpioisp<n>  for controlling ISP pin (EnableBootLoader) with GPIO\n"
    "         -boothold    hold EnableBootLoader asserted throughout sequence\n"
    "         -controlswap swap RS232 control lines\n"
    "                      (Reset = RTS, EnableBootLoader = DTR)\n"
    "         -controlinv  Invert state of RTS & DTR \n"
    "                      (0=true/assert/set, 1=false/deassert/clear).\n"
    "         -verify      Verify the data in Flash after every writes to\n"
    "                      sector. To detect errors in writing to Flash ROM\n"
    "                      (ADUC70xx: verify packets after all writes)\n"
    "         -logfile     for enabling logging of terminal output to korvane.log\n"
    "         -halfduplex  use halfduplex serial communication (i.e. with K-Line)\n"
    "         -writedelay  Add delay after serial port writes (for compatibility)\n"
    "         -ADARM       for downloading to an Analog Devices\n"
    "                      ARM microcontroller ADUC70xx\n"
    "                      (exit 40: image too large, 41: no answer,\n"
    "                      42: verify failed, 43: unknown part,\n"
    "                      30: port gone)\n"
    "         -NXPARM      for downloading to a chip of NXP LPC family (default)\n";

std::string FormatBuildDate(std::string_view compiler_date, std::string_view compiler_time) {
  // "Feb  2 2019" -> month "Feb", day " 2", year "2019".
  std::string_view month = compiler_date.substr(0, 3);
  std::string_view day =
      compiler_date.size() >= 6 ? compiler_date.substr(4, 2) : std::string_view{};
  std::string_view year = compiler_date.size() > 7 ? compiler_date.substr(7) : std::string_view{};
  while (!day.empty() && day.front() == ' ') day.remove_prefix(1);
  std::string text;
  text.append(month).append(" ").append(day).append(" ").append(year);
  text.append(", ").append(compiler_time);
  return text;
}

std::string BuildDateText() { return FormatBuildDate(__DATE__, __TIME__); }

std::string BannerText() {
  std::string text =
      "\nPortable command line ISP\n"
      "for NXP LPC family and Analog Devices ADUC 70xx\n"
      "Version ";
  text += kVersionText;
  text += " compiled for Linux: ";
  text += BuildDateText();
  text +=
      "\n"
      "Written by the korvane authors\n"
      "with contributions from the korvane contributors\n"
      "\n";
  return text;
}

void PrintBannerAndUsage() {
  DebugPrintf(2, "%s", BannerText().c_str());
  DebugPrintf(1, "%.*s", static_cast<int>(kUsageText.size()), kUsageText.data());
}

}  // namespace korvane
