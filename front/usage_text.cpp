/*
 * Holds the fixed help texts and prints them. PrintBannerAndUsage prints the banner, which
 * BannerText builds from the version and the build date and time, then kUsageText. PrintHelp does
 * the same, then appends kUsageDetails, the port paragraph kPortNameHelp, kUsageDetailsAfterPorts,
 * the exit-status table from StatusTableHelpText and kUsagePermissions, in that order. Apart from
 * the banner, the exit-status table is the only text built at run time; every other text is a
 * literal and must be edited by hand when an option or a status changes.
 */
#include "front/usage_text.h"

#include <string>

#include "base/debug_output.h"
#include "base/version.h"
#include "front/status_table_text.h"
#include "serial/port_texts.h"

namespace korvane {

// Every line ends in a line feed, and the option descriptions share one column, a layout
// kUsageDetails continues so the two read as one list. The exit numbers quoted under -ADARM are
// literal text, not taken from the exit-status table.
const std::string_view kUsageText =
    "Syntax:  korvane [Options] file[ file[ ...]] comport baudrate Oscillator_in_kHz\n"
    "\n"
    "Example: korvane test.hex /dev/ttyUSB0 115200 12000\n"
    "\n"
    "Options: -bin         for uploading binary file\n"
    "         -hex         for uploading file in intel hex format\n"
    "         -term        for starting terminal after upload\n"
    "         -termonly    for starting terminal without an upload\n"
    "         -localecho   for local echo in terminal\n"
    "         -detectonly  only identify the part (LPC or ADUC70xx); nothing erased\n"
    "         -debug0      for no debug (a failed run still says why)\n"
    "         -debug3      also the plan and every answer (2: progress, default)\n"
    "         -debug5      for full debug\n"
    "         -donotstart  do not start MCU after download\n"
    "         -try<n>      try n times to synchronise\n"
    "                      (ADUC70xx: always 5 attempts)\n"
    "         -wipe        Erase entire device before upload\n"
    "                      (LPC18xx/43xx: both banks; the ADUC70xx loader\n"
    "                      always erases it all)\n"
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

// Printed only by PrintHelp, straight after kUsageText. Its first part keeps the option layout,
// then free paragraphs follow. The statuses and limits it names (status 1, status 7, 300 to
// 4000000, five digits) are literal and have to be kept in step by hand with the code that
// enforces them.
const std::string_view kUsageDetails =
    "         -readback    read the flash into the files named (.hex: Intel HEX,\n"
    "                      else raw binary; never over an existing file); the\n"
    "                      whole flash (bank A), or -readback=ADDRESS,LENGTH\n"
    "                      (decimal or 0x, multiples of 4, length above 0)\n"
    "         -verifyonly  compare the flash with the files named; nothing written\n"
    "         -eraseonly   erase the whole flash (every bank), then blank check it\n"
    "                      (under code read protection the erase works, but the\n"
    "                      boot ROM refuses the check until reset: it ends with 0)\n"
    "         -blankcheck  say for every sector whether it is blank\n"
    "         -serialnumber show the part's serial number\n"
    "         -PHILIPSARM  the same as -NXPARM\n"
    "         -gpiochip<c> the GPIO character device of -gpiorst/-gpioisp: c is N\n"
    "                      (/dev/gpiochipN), a path, or the chip's label; the\n"
    "                      GPIO numbers are then line offsets on it (0 to 65535)\n"
    "         -stream      NXP: echo off, a write's data lines sent back to back,\n"
    "                      XON/XOFF flow control (new; not the default); an\n"
    "                      XOFF held 10 s ends the write (status 7)\n"
    "         -allowisplock write an image whose code read protection word holds\n"
    "                      CRP3 or NO_ISP (ISP locked out for good after reset);\n"
    "                      refused without it (status 1)\n"
    "         -record=FILE append a JSON line per part and run to FILE: port, part,\n"
    "                      serial number, files and image with their SHA-256,\n"
    "                      sectors erased, bytes written, verified, started,\n"
    "                      seconds, exit status and the failure (see the manual)\n"
    "         -h, --help   show this text and exit with status 0 (1 if it\n"
    "                      could not be written)\n"
    "         --version    show the version line and exit with status 0 (1 if\n"
    "                      it could not be written)\n"
    "         --list-ports list the serial ports: device, driver, USB VID:PID,\n"
    "                      serial number, product, the program holding it, and\n"
    "                      the stable names in /dev/serial/by-id and by-path;\n"
    "                      status 0 (1 if it could not be written)\n"
    "\n"
    "baudrate: digits only, 300 to 4000000. Oscillator_in_kHz: 1 to 5 digits, kHz may follow (12000kHz)\n"
    "Without -bin or -hex a file is read by its content: Intel HEX, Motorola\n"
    "S-record, or 32-bit little-endian ELF (its loadable segments).\n"
    "Option names ignore letter case. -detectonly also works with -ADARM: the\n"
    "loader is synchronised and its identification shown; nothing is erased.\n"
    "-writedelay pauses 100 ms after every block written to the port: every\n"
    "command, data line, packet, and every burst of keys in the terminal.\n"
    "-controlswap and -controlinv need -control; -boothold needs -control or\n"
    "-gpiorst<n> -gpioisp<n> (korvane warns when they would do nothing).\n"
    "-readback, -verifyonly, -eraseonly, -blankcheck and -serialnumber stand\n"
    "alone (one per run, LPC parts only, no -wipe, -detectonly or terminal); only\n"
    "-readback and -verifyonly take files. The bytes the boot ROM lies over at\n"
    "address 0 (64 on LPC2xxx, 512 on the Cortex-M parts) cannot be read: a\n"
    "read-back file holds 0xFF there (Intel HEX: no data) and -verifyonly leaves\n"
    "them out. Their results print at level 1.\n"
    "GPIO numbers (sysfs, /sys/class/gpio/gpio<n>/value) go from 0 to 2147483647.\n";

// Printed after kPortNameHelp, so its first paragraph follows the port names. The output-level
// list has to match the levels the Printf calls actually use.
const std::string_view kUsageDetailsAfterPorts =
    "Input files: Intel HEX, Motorola S-record (ends with S7/S8/S9 or a matching\n"
    "S5/S6 count) and ELF for ARM are read by content. Records that give a byte\n"
    "two values, address or start records of the wrong size and data in a third\n"
    "4 MiB region are refused, naming the file and line. LPC18xx/43xx images may\n"
    "hold bank A (0x1A000000), bank B (0x1B000000) or both; the part boots bank A.\n"
    "A signal that ends korvane (Ctrl-C, Ctrl-\\, SIGTERM, SIGHUP, ...) puts the\n"
    "console and the port back first; SIGPIPE is ignored, so a closed standard\n"
    "output (korvane ... | head) never stops a download.\n"
    "Several ports, separated by commas (/dev/ttyUSB0,/dev/ttyUSB1), program the\n"
    "same image into each part in parallel: one process per port, each line of\n"
    "output prefixed with the port's name, a summary table at the end; status 0\n"
    "when every part succeeded, else that of the first failing port. Not with\n"
    "-gpiorst/-gpioisp/-gpiochip or the terminal options.\n"
    "\n"
    "Output levels (-debug<n>; -debug alone means 4):\n"
    "  0  nothing; a failed run prints its level-1 messages when it ends\n"
    "  1  errors, warnings and hints; the start address of an input file;\n"
    "     the results of -detectonly and the flash operations (a successful\n"
    "     download prints nothing else)\n"
    "  2  progress (default): version, target, image size, part, sectors, and\n"
    "     the echoes of -ADARM, -NXPARM, -PHILIPSARM and -Verify; on a terminal\n"
    "     one line redrawn in place of the dots: percent, bytes, rate, time left\n"
    "  3  echoes of the other options, the NXP plan before anything is erased\n"
    "     (lines \"Plan: ...\"), and every answer of the target\n"
    "  4  every block sent, every Intel HEX record, and debugout.bin: the image\n"
    "     as loaded and padded, before the vector checksum is written into it\n"
    "  5  every raw read from the port\n";

// After the exit-status table (front/status_table_text.h).
const std::string_view kUsagePermissions =
    "Serial ports and GPIO files need the group that owns them (dialout for\n"
    "serial ports on Debian): see PERMISSIONS in 'man korvane'.\n";

// Cuts the fixed-width __DATE__ layout by position: the month from characters 0 to 2, the day from
// 4 and 5, the year from 7 on. A shorter input leaves the missing fields empty.
std::string FormatBuildDate(std::string_view compiler_date, std::string_view compiler_time) {
  // "Feb  2 2019" -> month "Feb", day " 2", year "2019".
  std::string_view month = compiler_date.substr(0, 3);
  // The size checks keep substr's start inside the string; past the end it would throw
  // std::out_of_range.
  std::string_view day =
      compiler_date.size() >= 6 ? compiler_date.substr(4, 2) : std::string_view{};
  std::string_view year = compiler_date.size() > 7 ? compiler_date.substr(7) : std::string_view{};
  while (!day.empty() && day.front() == ' ') day.remove_prefix(1);
  // The day's padding blank is stripped first, so " D" prints as "D". The result is month, day and
  // year separated by single blanks, then a comma and the time.
  std::string text;
  text.append(month).append(" ").append(day).append(" ").append(year);
  text.append(", ").append(compiler_time);
  return text;
}

// __DATE__ and __TIME__ are fixed when this file is compiled, so the text stays the same when only
// other files are rebuilt.
std::string BuildDateText() { return FormatBuildDate(__DATE__, __TIME__); }

// Opens with a line feed and closes with an empty line, so the banner stands apart from what
// printed before it and from the usage after it.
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

void PrintBannerAndUsage(Output& out) {
  // The banner goes out at level 2 and the usage at level 1, so the output level can show or
  // withhold them separately.
  out.Printf(2, "%s", BannerText().c_str());
  // A string_view need not end in NUL, so "%.*s" with its size bounds the print. The precision
  // argument must be an int, hence the cast.
  out.Printf(1, "%.*s", static_cast<int>(kUsageText.size()), kUsageText.data());
}

// The order of the calls is the order of the help text. Reusing PrintBannerAndUsage makes --help
// and the short usage open identically.
void PrintHelp(Output& out) {
  PrintBannerAndUsage(out);
  out.Printf(1, "%.*s", static_cast<int>(kUsageDetails.size()), kUsageDetails.data());
  // The port paragraph comes from serial/port_texts.h and sits between the two detail texts.
  out.Printf(1, "%.*s", static_cast<int>(kPortNameHelp.size()), kPortNameHelp.data());
  out.Printf(1, "%.*s", static_cast<int>(kUsageDetailsAfterPorts.size()),
             kUsageDetailsAfterPorts.data());
  // The leading line feed leaves an empty line before "Exit status:". The table is built afresh on
  // every call.
  out.Printf(1, "\n%s", StatusTableHelpText().c_str());
  // Another empty line separates the permissions note, which ends the help.
  out.Printf(1, "\n%.*s", static_cast<int>(kUsagePermissions.size()), kUsagePermissions.data());
}

}  // namespace korvane
