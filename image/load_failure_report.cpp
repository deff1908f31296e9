/*
 * Turns a LoadFailure into one message at level 1. ReportLoadFailure switches on the problem and
 * uses only the fields that problem names. It locates the problem with Where (file and line from
 * Position, or the file alone for ELF) and names the data's holder with DataHolder. Characters
 * taken from the file pass through ShownCharacter, so control bytes print as escapes. A missing
 * record start at the first byte of a file read as Intel HEX is first checked for ELF or S-record
 * content, to name the real format. ELF class and byte-order problems get their own wording.
 */
#include "image/load_failure_report.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/debug_output.h"
#include "image/intel_hex.h"

namespace korvane {

namespace {

// The offending character as text for "%s": itself when printable, else
// "\xNN", so that no control byte (an Escape, a NUL) reaches the terminal.
std::array<char, 5> ShownCharacter(unsigned char byte) {
  // Space (0x20) and DEL fall outside this range and print escaped too. Example: Escape (0x1B)
  // gives "\x1b", while 'G' gives "G".
  if (byte > 0x20 && byte < 0x7F) return {static_cast<char>(byte), '\0', '\0', '\0', '\0'};
  constexpr char kDigits[] = "0123456789abcdef";
  // Four characters plus the terminator fill the five slots.
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F], '\0'};
}

// Where the problem lies: "File NAME, line N" in a text format, "File NAME"
// in an ELF file (whose messages name the program header instead).
std::string Where(const char* name, std::string_view contents, const LoadFailure& failure) {
  std::string where = std::string("File ") + name;
  // ELF failures carry no line, so their Position is not used here.
  if (failure.Format != InputFormat::Elf) {
    where += ", line " + std::to_string(LineNumberAt(contents, failure.Position));
  }
  return where;
}

// What holds the data that could not be placed.
std::string DataHolder(const LoadFailure& failure) {
  if (failure.Format == InputFormat::Elf) {
    return "ELF program header " + std::to_string(failure.Segment);
  }
  return "data record";
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // Only `text` is lowered, so `suffix` must be given in lowercase; a name ending in ".BIN" then
    // matches ".bin".
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

// A file of another format read as Intel HEX (only -hex makes the loader
// read one so) fails at its first byte; say what it is.
bool ReportOtherFormat(Output& out, const char* name, std::string_view text) {
  // The literal is split in two because a \x escape would otherwise take the hex letters 'E' and
  // 'F' as more digits.
  if (text.starts_with("\x7f" "ELF")) {
    out.Printf(1,
                "File %s is an ELF file, not Intel HEX: leave out -hex, korvane reads ELF files "
                "by their content\n",
                name);
    return true;
  }
  // 'S' followed by a digit is how an S-record starts; only the first two bytes are checked.
  if (text.size() >= 2 && text[0] == 'S' && text[1] >= '0' && text[1] <= '9') {
    out.Printf(1,
                "File %s looks like an S-record file, not Intel HEX: leave out -hex, korvane "
                "reads S-record files by their content\n",
                name);
    return true;
  }
  return false;
}

void ReportMissingRecordStart(Output& out, const char* name, std::string_view contents,
                              const LoadFailure& failure) {
  const bool hex = failure.Format == InputFormat::IntelHex;
  // Only a failure at the very first byte points to a whole file in another format; later bad
  // bytes get the plain message. S-record failures never go through this check.
  if (hex && failure.Position == 0 && ReportOtherFormat(out, name, contents)) return;
  // The expected mark follows the format: ':' for Intel HEX and 'S' for S-record.
  out.Printf(1, "Missing start of record ('%c') wrong byte %s / %02X (file %s, line %zu)\n",
              hex ? ':' : 'S', ShownCharacter(failure.Byte).data(),
              static_cast<unsigned>(failure.Byte), name,
              LineNumberAt(contents, failure.Position));
  // Given only for Intel HEX text whose name ends in .bin, in any letter case.
  if (hex && EndsWithIgnoringCase(name, ".bin")) {
    out.Printf(1, "(a raw binary file? name it after -bin)\n");
  }
}

// The machines an ELF file for the wrong target is most likely built for.
const char* MachineName(std::uint64_t machine) {
  // The cases are ELF e_machine values: EM_386 3, EM_MIPS 8, EM_X86_64 62, EM_AARCH64 183 and
  // EM_RISCV 243. The default prints "not ARM", since this serves only ElfNotArm messages.
  switch (machine) {
    case 0:
      return "none";
    case 3:
      return "x86";
    case 8:
      return "MIPS";
    case 62:
      return "x86-64";
    case 183:
      return "AArch64";
    case 243:
      return "RISC-V";
    default:
      return "not ARM";
  }
}

// Handles only ElfNot32Bit and ElfNotLittleEndian; any other problem takes the byte-order branch.
// Byte holds e_ident[EI_CLASS] or e_ident[EI_DATA], where 2 means ELFCLASS64 or ELFDATA2MSB.
void ReportUnsupportedElf(Output& out, const char* name, const LoadFailure& failure) {
  if (failure.Problem == LoadProblem::ElfNot32Bit) {
    if (failure.Byte == 2) {
      out.Printf(1,
                  "File %s is a 64-bit ELF file: korvane loads 32-bit ELF files (built for "
                  "the target, e.g. with arm-none-eabi-gcc)\n",
                  name);
    } else {
      out.Printf(1, "File %s: unknown ELF class %u (neither 32- nor 64-bit)\n", name,
                  static_cast<unsigned>(failure.Byte));
    }
  } else if (failure.Byte == 2) {
    out.Printf(1,
                "File %s is a big-endian ELF file: korvane loads little-endian ELF files "
                "(the byte order of LPC and ADuC70xx parts)\n",
                name);
  } else {
    out.Printf(1, "File %s: unknown ELF byte order %u\n", name,
                static_cast<unsigned>(failure.Byte));
  }
}

}  // namespace

void ReportLoadFailure(Output& out, const char* name, std::string_view contents, const LoadFailure& failure,
                       const Image& image, std::string_view earlier) {
  // Built once before the switch. The cases that print "File %s" or "file %s, line" themselves do
  // not use it.
  const std::string where = Where(name, contents, failure);
  // Cast to unsigned long to match the %lu and %lX conversions.
  const auto address = static_cast<unsigned long>(failure.Address);
  const auto size = static_cast<unsigned long>(failure.Size);
  const auto offset = static_cast<unsigned long>(image.Offset);
  const bool hex = failure.Format == InputFormat::IntelHex;
  switch (failure.Problem) {
    // None is no failure, so nothing is printed.
    case LoadProblem::None:
    // Reported where the file list is checked or the file is read.
    case LoadProblem::NoInputFile:
    case LoadProblem::CannotOpen:
    case LoadProblem::ReadError:
    case LoadProblem::NotAFile:
      return;
    case LoadProblem::NoMemory:
      // For NoMemory, Address holds the image size wanted, not an address.
      out.Printf(1, "%s: not enough memory to enlarge the image to %lu bytes\n", where.c_str(),
                  address);
      return;
    case LoadProblem::MissingRecordStart:
      ReportMissingRecordStart(out, name, contents, failure);
      return;
    case LoadProblem::WrongHexDigit:
      out.Printf(1, "Wrong Hex-Nibble %s (%02X) (file %s, line %zu)\n",
                  ShownCharacter(failure.Byte).data(), static_cast<unsigned>(failure.Byte), name,
                  LineNumberAt(contents, failure.Position));
      return;
    case LoadProblem::UnknownRecordType:
      if (hex) {
        out.Printf(1, "%s: unknown record type %02X (Intel HEX has types 00 to 05)\n",
                    where.c_str(), static_cast<unsigned>(failure.RecordType));
      } else {
        // For S-records, Byte holds the character after the 'S', shown escaped when it is not
        // printable.
        out.Printf(1, "%s: unknown record type S%s\n", where.c_str(),
                    ShownCharacter(failure.Byte).data());
      }
      return;
    case LoadProblem::TruncatedRecord:
      out.Printf(1, "%s: record cut short by the end of the file\n", where.c_str());
      return;
    case LoadProblem::ChecksumMismatch:
      out.Printf(1, "%s: record checksum is %02X, its bytes give %02X\n", where.c_str(),
                  static_cast<unsigned>(failure.ChecksumFound),
                  static_cast<unsigned>(failure.ChecksumExpected));
      return;
    case LoadProblem::MissingEndRecord:
      // No line is given, because Position is the text's size and would only name the last line.
      out.Printf(1, "File %s: no %s (file cut short?)\n", name,
                  hex ? "end-of-file record" : "termination record S7, S8 or S9");
      return;
    case LoadProblem::WrongRecordLength:
      if (hex) {
        // The required size follows the type: 2 for 02 and 04, and 4 for 03 and 05, the only other
        // types checked for length.
        out.Printf(1, "%s: record type %02X holds %lu data bytes, it must hold %u\n",
                    where.c_str(), static_cast<unsigned>(failure.RecordType), size,
                    failure.RecordType == 0x02 || failure.RecordType == 0x04 ? 2U : 4U);
      } else {
        // For S-records, RecordType is the type digit as a character, so %c prints '7' as "S7".
        out.Printf(1, "%s: S%c record holds %lu bytes behind its address, it must hold none\n",
                    where.c_str(), static_cast<char>(failure.RecordType), size);
      }
      return;
    case LoadProblem::CountTooSmall:
      out.Printf(1, "%s: S%c record too short for its address and checksum\n", where.c_str(),
                  static_cast<char>(failure.RecordType));
      return;
    case LoadProblem::RecordCountMismatch:
      // The count the record holds travels in Address.
      out.Printf(1, "%s: S%c record counts %lu data records, %lu come before it\n",
                  where.c_str(), static_cast<char>(failure.RecordType), address,
                  static_cast<unsigned long>(failure.DataRecords));
      return;
    case LoadProblem::RegionChange:
      // The two regions already held are the image's Offset and the first of MoreRegions, or
      // Offset again when MoreRegions is empty.
      out.Printf(1,
                  "%s: %s at address 0x%08lX lies in a third 4 MiB region; the image holds data "
                  "at 0x%08lX and 0x%08lX already (two regions at most, one per flash bank)\n",
                  where.c_str(), DataHolder(failure).c_str(), address, offset,
                  static_cast<unsigned long>(
                      image.MoreRegions.empty() ? image.Offset : image.MoreRegions.front().Offset));
      return;
    case LoadProblem::OverlappingData:
      // %.*s prints `earlier` by its length, since a string_view need not end in a NUL.
      out.Printf(1, "%s: %s puts 0x%02X at 0x%08lX, where %.*s put 0x%02X\n", where.c_str(),
                  DataHolder(failure).c_str(), static_cast<unsigned>(failure.Byte), address,
                  static_cast<int>(earlier.size()), earlier.data(),
                  static_cast<unsigned>(failure.EarlierByte));
      return;
    case LoadProblem::DataBelowImage:
      out.Printf(1, "%s: %s at address 0x%08lX lies below the image start 0x%08lX\n",
                  where.c_str(), DataHolder(failure).c_str(), address, offset);
      return;
    case LoadProblem::DataBeyondRegion:
      out.Printf(1,
                  "%s: %s at address 0x%08lX reaches beyond the 4 MiB region that starts at "
                  "0x%08lX\n",
                  where.c_str(), DataHolder(failure).c_str(), address, offset);
      return;
    case LoadProblem::ElfHeaderCutShort:
      // The file's whole size is given so the message shows how short it fell.
      out.Printf(1, "File %s: ELF header cut short (the file holds %zu bytes)\n", name,
                  contents.size());
      return;
    case LoadProblem::ElfNot32Bit:
    case LoadProblem::ElfNotLittleEndian:
      ReportUnsupportedElf(out, name, failure);
      return;
    case LoadProblem::ElfProgramHeadersOutside:
      // Size and Address hold the table's length and its file offset.
      out.Printf(1,
                  "File %s: the ELF program header table (0x%lX bytes at offset 0x%lX) does not "
                  "lie within the file (%zu bytes)\n",
                  name, size, address, contents.size());
      return;
    case LoadProblem::ElfSegmentOutside:
      out.Printf(1,
                  "File %s: ELF program header %zu points beyond the end of the file (0x%lX "
                  "bytes at offset 0x%lX; the file holds %zu bytes)\n",
                  name, failure.Segment, size, address, contents.size());
      return;
    case LoadProblem::ElfSegmentBeyond4GiB:
      out.Printf(1,
                  "File %s: ELF program header %zu (0x%lX bytes at 0x%08lX) runs past the end "
                  "of the 32-bit address space\n",
                  name, failure.Segment, size, address);
      return;
    case LoadProblem::ElfNotArm:
      // The raw e_machine number is printed together with its name.
      out.Printf(1,
                  "File %s is an ELF file for machine %lu (%s), not for ARM: build it for the "
                  "target (e.g. with arm-none-eabi-gcc)\n",
                  name, address, MachineName(failure.Address));
      return;
    case LoadProblem::ElfNothingLoadable:
      out.Printf(1,
                  "File %s: ELF file without loadable data (no PT_LOAD program header with "
                  "file data): nothing to download\n",
                  name);
      return;
  }
}

}  // namespace korvane
