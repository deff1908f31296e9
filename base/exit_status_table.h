// Every exit status and every case that ends the program with it, in one
// table: `--help`'s status list is built from it at run time, and the
// README's and the manual page's tables are generated from it
// (tools/update-status-tables; a test checks that they agree). Several
// cases share a status where scripts already rely on the number; the
// result record's `failure` (record/result_record.h) tells them apart by the
// `Name` and `Stage` given here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace korvane {

// Where a case belongs in the run; the record's `failure.stage` of a
// host-side reason.
enum class StatusStage : std::uint8_t {
  None,         // success
  CommandLine,  // before anything is read
  Input,        // the input files, the record file
  Port,         // the serial port and the target's lines
  Sync,         // contact with the boot loader and identification
  Plan,         // the checks of the image against the identified part; nothing erased
  Transfer,     // erase, write, verify, start
  Operation,    // the flash operations that stand alone
  Terminal,
  Signal,
};

constexpr std::string_view StageName(StatusStage stage) {
  switch (stage) {
    case StatusStage::None: return "none";
    case StatusStage::CommandLine: return "command_line";
    case StatusStage::Input: return "input";
    case StatusStage::Port: return "port";
    case StatusStage::Sync: return "sync";
    case StatusStage::Plan: return "plan";
    case StatusStage::Transfer: return "transfer";
    case StatusStage::Operation: return "operation";
    case StatusStage::Terminal: return "terminal";
    case StatusStage::Signal: return "signal";
  }
  return "none";
}

// One case that ends the program with `Status`. `Why` is the Reason that
// produces it (Reason::None for the cases that are no Reason of their own:
// success, the usage text, a boot ROM result code, a signal); `Name` is the
// record's name for it; `Text` is what the documents say (with what the
// ports add to it, serial/port_texts.h).
struct StatusCase {
  int Status;
  Reason Why;
  StatusStage Stage;
  std::string_view Name;
  std::string_view Text;
};

// The signal statuses are 128 + the signal's number: listed once, as 128.
inline constexpr int kSignalStatusRow = kExitSignalBase;

// The LPC boot ROMs' result codes ("ISP Return Codes" of the user manuals)
// by number; a command the boot ROM refuses ends the run with its code.
inline constexpr std::array<std::string_view, 20> kBootRomCodeNames = {
    "CMD_SUCCESS",      "INVALID_COMMAND",
    "SRC_ADDR_ERROR",   "DST_ADDR_ERROR",
    "SRC_ADDR_NOT_MAPPED", "DST_ADDR_NOT_MAPPED",
    "COUNT_ERROR",      "INVALID_SECTOR",
    "SECTOR_NOT_BLANK", "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION",
    "COMPARE_ERROR",    "BUSY",
    "PARAM_ERROR",      "ADDR_ERROR",
    "ADDR_NOT_MAPPED",  "CMD_LOCKED",
    "INVALID_CODE",     "INVALID_BAUD_RATE",
    "INVALID_STOP_BIT", "CODE_READ_PROTECTION_ENABLED",
};

// The result code a boot ROM answers with for `name`; one past the table for
// a name it does not hold.
constexpr std::uint16_t BootRomCodeNamed(std::string_view name) {
  std::uint16_t code = 0;
  while (code < kBootRomCodeNames.size() && kBootRomCodeNames[code] != name) ++code;
  return code;
}
static_assert(BootRomCodeNamed("CMD_SUCCESS") == 0 && BootRomCodeNamed("COMPARE_ERROR") == 10);

inline constexpr StatusCase kStatusCases[] = {
    {0, Reason::None, StatusStage::None, "success",
     "success: every stage of the run did what it was asked"},
    // 1: nothing was sent to the target.
    {1, Reason::None, StatusStage::CommandLine, "usage",
     "too few arguments (the usage text is printed), or only one of -gpiorst<n> and -gpioisp<n>"},
    {1, Reason::None, StatusStage::CommandLine, "help_unwritten",
     "--help or --version could not be written to the standard output"},
    {1, Reason::InvalidCommandLine, StatusStage::CommandLine, "invalid_command_line",
     "an unknown option, a refused option value, a baud rate or crystal frequency not in the "
     "accepted form, an operation option given twice, GPIO or terminal options with several "
     "ports"},
    {1, Reason::RecordFile, StatusStage::Input, "record_file",
     "the -record file cannot be opened; the port is not opened"},
    {1, Reason::LoadFailed, StatusStage::Input, "load_failed",
     "an input file could not be read or loaded (its message says why)"},
    {1, Reason::NoImageData, StatusStage::Input, "no_image_data",
     "the input files hold no data byte"},
    {1, Reason::AducAmbiguousImage, StatusStage::Input, "aduc_ambiguous_image",
     "ADuC70xx: the image holds data both below 0x80000 and from 0x80000"},
    {1, Reason::TargetLines, StatusStage::Port, "gpio_value_file",
     "a GPIO value file could not be opened"},
    {1, Reason::IspLockImage, StatusStage::Plan, "isp_lock_image",
     "LPC: the image's code read protection word holds CRP3 or NO_ISP (ISP locked out for good "
     "after reset) and -allowisplock was not given; nothing was erased"},
    {1, Reason::UnbootableImage, StatusStage::Plan, "unbootable_image",
     "LPC: the image writes sector 0 without supplying the whole vector table, or with an "
     "erased one (the part would be left unbootable); nothing was erased"},
    {1, Reason::InternalTable, StatusStage::Plan, "internal_table",
     "a lookup in korvane's LPC part table failed"},
    {1, Reason::NoSync, StatusStage::Sync, "no_sync",
     "LPC: no answer to the synchronisation after every attempt"},
    {2, Reason::PortOpen, StatusStage::Port, "port_open",
     "the serial port could not be opened, or another program uses it"},
    {2, Reason::NoSynchronizedAnswer, StatusStage::Sync, "no_synchronized_answer",
     "LPC: \"Synchronized\" not acknowledged (often a half-duplex line that spoilt the "
     "reflections)"},
    {3, Reason::PortSettings, StatusStage::Port, "port_settings",
     "a baud rate outside 300 to 4000000, one the driver sets more than 3 % off, or settings "
     "the port refused"},
    {3, Reason::NoOscillatorAnswer, StatusStage::Sync, "no_oscillator_answer",
     "LPC: the crystal frequency was not acknowledged"},
    {4, Reason::AducNoSync, StatusStage::Sync, "aduc_no_sync",
     "ADuC70xx: the loader did not answer the synchronisation"},
    {4, Reason::NoBootCodeAnswer, StatusStage::Sync, "no_boot_code_answer",
     "LPC: no boot code version"},
    {5, Reason::NoPartIdAnswer, StatusStage::Sync, "no_part_id_answer",
     "LPC: no part identification"},
    {6, Reason::DataEchoWrong, StatusStage::Transfer, "data_echo_wrong",
     "LPC: a data line came back wrong"},
    {7, Reason::BlockChecksumRefused, StatusStage::Transfer, "block_checksum_refused",
     "LPC: a block checksum was refused three times, or (-stream) the target held XOFF for "
     "10 s"},
    {8, Reason::LastChecksumRefused, StatusStage::Transfer, "last_checksum_refused",
     "LPC: the last block's checksum was refused, or (-stream) the target held XOFF for 10 s "
     "in the last block"},
    {9, Reason::OutOfSectors, StatusStage::Plan, "image_too_large",
     "LPC: the image is too large for the part's flash; nothing was erased"},
    {10, Reason::UserAbort, StatusStage::Sync, "user_abort",
     "LPC: Escape pressed while synchronising"},
    {20, Reason::ImageOutsideFlash, StatusStage::Plan, "image_outside_flash",
     "LPC: the image lies outside the part's flash; nothing was erased"},
    {21, Reason::RamImageOutOfRange, StatusStage::Plan, "ram_image_out_of_range",
     "LPC: a RAM image lies outside the RAM the boot ROM leaves free; nothing was written"},
    {30, Reason::PortGone, StatusStage::Port, "port_gone",
     "the port went away during the run"},
    {31, Reason::TerminalHangUp, StatusStage::Terminal, "terminal_hang_up",
     "the port hung up while the terminal ran"},
    {40, Reason::AducImageTooLarge, StatusStage::Plan, "aduc_image_too_large",
     "ADuC70xx: the image does not fit the part's flash; nothing was erased"},
    {41, Reason::AducNoAnswer, StatusStage::Transfer, "aduc_no_answer",
     "ADuC70xx: the loader did not answer a packet sent three times"},
    {42, Reason::AducVerifyFailed, StatusStage::Transfer, "aduc_verify_failed",
     "ADuC70xx: a verify packet was refused (the flash differs)"},
    {43, Reason::AducUnknownPart, StatusStage::Sync, "aduc_unknown_part",
     "ADuC70xx: the identification names an unknown part; nothing was erased"},
    {50, Reason::OutsidePartFlash, StatusStage::Operation, "outside_part_flash",
     "-readback range (or any operation) outside the part's flash; nothing was read"},
    {51, Reason::FlashDiffers, StatusStage::Operation, "flash_differs",
     "-verifyonly: the flash differs from the image"},
    {52, Reason::EraseNotBlank, StatusStage::Operation, "erase_not_blank",
     "-eraseonly: a sector is not blank after the erase"},
    {53, Reason::NotBlank, StatusStage::Operation, "not_blank",
     "-blankcheck: a sector is not blank"},
    {54, Reason::ReadFailed, StatusStage::Operation, "read_failed",
     "read data did not come intact (a block's checksum wrong 4 times, or the data stopped)"},
    {55, Reason::ReadBackFile, StatusStage::Operation, "read_back_file",
     "a read-back file could not be written"},
    {65, Reason::GpioChipUnavailable, StatusStage::Port, "gpio_chip_unavailable",
     "-gpiochip: the GPIO chip could not be found or opened"},
    {66, Reason::GpioLinesRefused, StatusStage::Port, "gpio_lines_refused",
     "-gpiochip: the chip refused the two lines (in use, no such line)"},
    {kSignalStatusRow, Reason::None, StatusStage::Signal, "signal",
     "128 + n: ended by signal n (SIGHUP 129, SIGINT 130, SIGQUIT 131, SIGTERM 143); the "
     "console and the port are put back"},
    {255, Reason::AducPacketRefused, StatusStage::Transfer, "aduc_packet_refused",
     "ADuC70xx: a packet was refused three times"},
    {255, Reason::CommandRefused, StatusStage::Transfer, "no_result_code",
     "LPC: a command failed without a usable result code"},
};

// A command the LPC boot ROM refused ends the run with the boot ROM's result
// code (1 to 19 and beyond), whatever korvane's own status of that number
// means: the documents list each code under its number.
struct BootRomCodeCase {
  int Status;
  std::string_view Text;
};
inline constexpr BootRomCodeCase kBootRomCodeNotes[] = {
    {9, "after erasing, on a write or copy: the flash is no longer what it was"},
    {19, "usually on a write or erase under code read protection"},
};

// The Name of the case of `reason` (every Reason but None has one).
constexpr const StatusCase* CaseOf(Reason reason) {
  for (const StatusCase& entry : kStatusCases) {
    if (entry.Why == reason && (reason != Reason::None || entry.Status == 0)) {
      return &entry;
    }
  }
  return nullptr;
}

namespace status_table_checks {

// Every Reason has its case, and the case's status is the Reason's status.
// (Indexes, not CaseOf's pointers: some sanitizer builds cannot compare
// those at compile time.)
constexpr bool EveryReasonListed() {
  for (int value = 0; value <= static_cast<int>(Reason::RecordFile); ++value) {
    const auto reason = static_cast<Reason>(value);
    if (reason == Reason::None || reason == Reason::CommandRefused) continue;
    int found = 0;
    for (const StatusCase& entry : kStatusCases) {
      if (entry.Why != reason) continue;
      if (entry.Status != ExitStatusOf(reason)) return false;
      ++found;
    }
    if (found != 1) return false;
  }
  return true;
}
static_assert(EveryReasonListed());

// Listed in the order of their statuses.
constexpr bool InStatusOrder() {
  int previous = 0;
  for (const StatusCase& entry : kStatusCases) {
    if (entry.Status < previous) return false;
    previous = entry.Status;
  }
  return true;
}
static_assert(InStatusOrder());

}  // namespace status_table_checks

}  // namespace korvane
