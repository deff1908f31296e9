/*
 * Turns the simulator's command-line arguments into SimOptions and supplies the usage text, which
 * also serves as the table of value-taking options. ParseSimOptions walks the arguments once: it
 * matches flags by name, hands values to the small field parsers above it, and records every
 * option in `given`. After the loop it derives the FIFO settings, checks option combinations,
 * resolves the part name, and finally asks FaultThatDoesNotApply to refuse faults the target
 * cannot show. On any failure it returns nothing, with a one-line reason in `error`.
 */
#include "sim/sim_options.h"

#include "sim/aduc_parts.h"

#include <charconv>
#include <cstdlib>

namespace korvane::sim {
namespace {

// Used when neither --part nor --aduc is given. Both write the same part string, so whichever of
// them comes last on the command line wins.
constexpr std::string_view kDefaultPart = "LPC1768";

// An option takes a value when the usage text shows it with one
// ("  --name=..."): the help is the one list of the options, so an option
// cannot be accepted without being documented there, and a name that is in
// no line of it is unknown rather than lacking a value.
bool TakesValue(std::string_view name) {
  // Built once, on first use. A match needs a newline, exactly two spaces, the name and then '='.
  // So wrapped continuation lines, indented further, never match, and "--nak" matches "  --nak=N"
  // but not "  --nak-first=N".
  static const std::string usage = SimUsage();
  return usage.find("\n  " + std::string(name) + "=") != std::string::npos;
}

// Decimal only, with no sign, spaces or trailing text. "12" passes, while "+12", "12ms" and ""
// fail. A value beyond Number's range, such as 4294967296 for a std::uint32_t, fails with
// result_out_of_range.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value, 10);
  return !text.empty() && error == std::errc{} && end == last;
}

// The whole text must be a number that strtod accepts, and it must be above zero. "0.5" passes;
// "0", "-1" and "2s" fail.
bool ParseSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && value > 0;
}

// Always yields at least one part and keeps empty ones. "a::b" gives "a", "", "b"; "x:" gives "x",
// ""; and "" gives one empty part. On the last pass colon is npos, and substr clamps the oversized
// count to the rest of the text.
std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return parts;
}

// Accepts CMD:CODE or CMD:CODE:N, such as "W:19" or "W:19:2". The command is exactly one
// character, the code is 0 to 255 and N is at least 1. Without N, the occurrence keeps the value
// `failure` came with.
bool ParseFailure(std::string_view text, CommandFailure& failure) {
  const auto parts = SplitColons(text);
  if (parts.size() < 2 || parts.size() > 3 || parts[0].size() != 1) return false;
  failure.command = parts[0][0];
  if (!ParseNumber(parts[1], failure.code) || failure.code > 255) return false;
  return parts.size() == 2 || (ParseNumber(parts[2], failure.occurrence) && failure.occurrence > 0);
}

// Accepts exactly TAG:B:A with a non-empty tag, such as "*:3:0". The tag is copied as written and
// is not checked against any list here.
bool ParseHighBytes(std::string_view text, HighBytes& high) {
  const auto parts = SplitColons(text);
  if (parts.size() != 3 || parts[0].empty()) return false;
  high.tag = parts[0];
  return ParseNumber(parts[1], high.before) && ParseNumber(parts[2], high.after);
}

// TEXT of --replace: bytes as given, with \r, \n, \\ and \xNN (a colon is
// \x3A, since colons separate the fields).
bool ParseEscapedBytes(std::string_view text, std::string& bytes) {
  // Starts from an empty result, so a failed parse leaves only a partial prefix, and the caller
  // then discards it.
  bytes.clear();
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      bytes.push_back(text[at]);
      continue;
    }
    // A backslash at the very end has nothing to escape, so the text fails.
    if (++at == text.size()) return false;
    switch (text[at]) {
      case 'r': bytes.push_back('\r'); break;
      case 'n': bytes.push_back('\n'); break;
      case '\\': bytes.push_back('\\'); break;
      // Exactly two hex digits must follow. "\x3A" gives ':', while "\x3" at the end of the text
      // or "\xZZ" fails. substr clamps at the end, so a short tail shows up as fewer than two
      // digits.
      case 'x': {
        std::uint8_t value = 0;
        const std::string_view digits = text.substr(at + 1, 2);
        const char* last = digits.data() + digits.size();
        auto [end, error] = std::from_chars(digits.data(), last, value, 16);
        if (digits.size() != 2 || error != std::errc{} || end != last) return false;
        bytes.push_back(static_cast<char>(value));
        // Skips the two digits here; the loop's own increment then moves past the last one.
        at += 2;
        break;
      }
      // Any other escape, such as \t, fails the whole text.
      default:
        return false;
    }
  }
  return true;
}

// Accepts TAG:TEXT or TAG:TEXT:N. TEXT may be empty, as in "W::2", which leaves no bytes for the
// second occurrence, but the tag may not.
bool ParseReplacement(std::string_view text, AnswerReplacement& replacement) {
  const auto parts = SplitColons(text);
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) return false;
  replacement.tag = parts[0];
  if (!ParseEscapedBytes(parts[1], replacement.bytes)) return false;
  return parts.size() == 2 ||
         (ParseNumber(parts[2], replacement.occurrence) && replacement.occurrence > 0);
}

// Accepts exactly SIZE:GAP_MS, such as "8:5". SIZE must be at least 1, while a gap of 0 passes.
bool ParseChunk(std::string_view text, FaultPlan& faults) {
  const auto parts = SplitColons(text);
  return parts.size() == 2 && ParseNumber(parts[0], faults.chunk_size) && faults.chunk_size > 0 &&
         ParseNumber(parts[1], faults.chunk_gap_ms);
}

// N or N:COUNT, N counted from 1.
bool ParseOccurrences(std::string_view text, Occurrences& run) {
  // For "5:3", first is 5 and count is 3, covering occurrences 5, 6 and 7. For "5", count keeps
  // the value `run` came with. A first of 0 fails.
  const auto parts = SplitColons(text);
  if (parts.empty() || parts.size() > 2 || !ParseNumber(parts[0], run.first) || run.first == 0) {
    return false;
  }
  return parts.size() == 1 || (ParseNumber(parts[1], run.count) && run.count > 0);
}

// Only these five exact spellings are accepted; anything else, including "0" or "NONE", is a bad
// value.
std::optional<Crp> ParseCrp(std::string_view text) {
  if (text == "none") return Crp::kNone;
  if (text == "1") return Crp::kCrp1;
  if (text == "2") return Crp::kCrp2;
  if (text == "3") return Crp::kCrp3;
  if (text == "noisp") return Crp::kNoIsp;
  return std::nullopt;
}

// Only "rom" or "flash", in lower case.
std::optional<BottomView> ParseBottomView(std::string_view text) {
  if (text == "rom") return BottomView::kBootRom;
  if (text == "flash") return BottomView::kFlash;
  return std::nullopt;
}

// A flash address in decimal or, with "0x", in hex.
bool ParseAddress(std::string_view text, std::uint32_t& value) {
  // Hex needs at least one digit after the prefix. "0x" alone falls through to the decimal parse
  // and fails on the 'x'. A value above 0xFFFFFFFF fails in either base.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value, 16);
    return error == std::errc{} && end == last;
  }
  return ParseNumber(text, value);
}

}  // namespace

std::optional<SimOptions> ParseSimOptions(std::span<const std::string> arguments,
                                          std::string& error) {
  SimOptions options;
  std::string part(kDefaultPart);
  std::uint32_t xoff_at = 0;  // --xoff-at, applied once the FIFO size is known
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // An argument "--name=value" is split at its first '=', so the value may itself contain '='.
    // Without '=', a value option takes its value from the next argument.
    std::string name = arguments[i];
    std::string value;
    bool has_value = false;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    // Only value options call this. The next argument is taken whatever it looks like, so "--link
    // --once" sets the link to "--once". As the last argument, a value option fails with "needs a
    // value".
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= arguments.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = arguments[++i];
      has_value = true;
      return true;
    };
    // Returns std::nullopt_t, which each caller's return statement turns into an empty
    // std::optional<SimOptions>.
    auto bad_value = [&] {
      error = "bad value for " + name + ": \"" + value + "\"";
      return std::nullopt;
    };
    // Flags refuse the "=value" form, so "--quiet=yes" fails rather than being read as true.
    auto flag = [&](bool& field) -> bool {
      if (has_value) {
        error = "option " + name + " takes no value";
        return false;
      }
      field = true;
      return true;
    };
    // These temporaries live for one argument only. A repeated --fail, --high-bytes or --replace
    // therefore starts from default values, not from the previous occurrence's.
    std::uint64_t silent = 0;
    CommandFailure failure;
    HighBytes high;
    AnswerReplacement replacement;
    double seconds = 0;
    std::uint32_t latency_ms = 0;
    std::uint32_t spin_us = 0;
    std::uint32_t number = 0;

    // Flags are matched before the "--" prefix and usage checks. That is why "-h" is accepted
    // although every other name must start with "--".
    if (name == "--help" || name == "-h") {
      if (!flag(options.help)) return std::nullopt;
    } else if (name == "--list-parts") {
      if (!flag(options.list_parts)) return std::nullopt;
    } else if (name == "--once") {
      if (!flag(options.once)) return std::nullopt;
    } else if (name == "--quiet") {
      if (!flag(options.quiet)) return std::nullopt;
    } else if (name == "--line-speed") {
      if (!flag(options.line.emulate_speed)) return std::nullopt;
    } else if (name == "--half-duplex") {
      if (!flag(options.line.half_duplex)) return std::nullopt;
    } else if (name == "--echo-at-line-end") {
      if (!flag(options.echo_at_line_end)) return std::nullopt;
    } else if (name == "--record-host") {
      if (!flag(options.record_host)) return std::nullopt;
    } else if (name == "--host-ignores-xoff") {
      if (!flag(options.host_ignores_xoff)) return std::nullopt;
    } else if (name == "--aduc") {
      // --aduc refuses a value like any flag, but its only effect is the part string; the bool is
      // discarded.
      bool aduc = false;
      if (!flag(aduc)) return std::nullopt;
      part = "ADuC7026";
    } else if (name == "--version") {
      if (!flag(options.version)) return std::nullopt;
    } else if (!name.starts_with("--")) {
      error = "unexpected argument \"" + arguments[i] + "\"";
      return std::nullopt;
    } else if (!TakesValue(name)) {
      error = "unknown option " + name;
      return std::nullopt;
    } else {
      if (!take_value()) return std::nullopt;
      if (name == "--part") {
        part = value;
      } else if (name == "--link") {
        options.link = value;
      } else if (name == "--flash-in") {
        options.flash_in = value;
      } else if (name == "--flash-out") {
        options.flash_out = value;
      } else if (name == "--transcript") {
        options.transcript = value;
      } else if (name == "--expect") {
        options.expect = value;
      } else if (name == "--time-limit") {
        if (!ParseSeconds(value, seconds)) return bad_value();
        options.time_limit_seconds = seconds;
      } else if (name == "--latency") {
        if (!ParseNumber(value, latency_ms)) return bad_value();
        options.line.latency = std::chrono::milliseconds(latency_ms);
      } else if (name == "--spin") {
        // Accepts 0 to 1000 microseconds.
        if (!ParseNumber(value, spin_us) || spin_us > 1000) return bad_value();
        options.line.spin = std::chrono::microseconds(spin_us);
      } else if (name == "--crp") {
        // An empty result means the spelling was not recognised.
        options.crp = ParseCrp(value);
        if (!options.crp) return bad_value();
      } else if (name == "--read-ack-echo") {
        // Only the exact words "off" and "on" are accepted.
        if (value != "off" && value != "on") return bad_value();
        options.undocumented.echo_read_acknowledge = value == "on";
      } else if (name == "--blank-check-zero") {
        const std::optional<BottomView> view = ParseBottomView(value);
        if (!view) return bad_value();
        options.undocumented.blank_check_sector_0 = *view;
      } else if (name == "--read-at-zero") {
        const std::optional<BottomView> view = ParseBottomView(value);
        if (!view) return bad_value();
        options.undocumented.read_memory_bottom = *view;
      } else if (name == "--go-below-overlay") {
        if (value == "runs") {
          options.undocumented.go_below_overlay = GoBelowOverlay::kRuns;
        } else if (value == "refused") {
          options.undocumented.go_below_overlay = GoBelowOverlay::kRefused;
        } else if (value == "overlay") {
          options.undocumented.go_below_overlay = GoBelowOverlay::kOverlay;
        } else {
          return bad_value();
        }
      } else if (name == "--ignore-sync") {
        if (!ParseNumber(value, options.faults.ignore_sync)) return bad_value();
      } else if (name == "--fail") {
        if (!ParseFailure(value, failure)) return bad_value();
        options.faults.failures.push_back(failure);
      } else if (name == "--corrupt-echo") {
        if (!ParseNumber(value, options.faults.corrupt_echo)) return bad_value();
      } else if (name == "--resend") {
        if (!ParseNumber(value, options.faults.resend_first)) return bad_value();
      } else if (name == "--isp-erratum") {
        // --isp-erratum and --corrupt-line refuse 0, while the other count options accept it.
        if (!ParseNumber(value, options.faults.lose_above_57600) ||
            options.faults.lose_above_57600 == 0) {
          return bad_value();
        }
      } else if (name == "--corrupt-line") {
        if (!ParseNumber(value, options.faults.corrupt_line) || options.faults.corrupt_line == 0) {
          return bad_value();
        }
      } else if (name == "--rx-fifo") {
        // Accepts 8 to 4096 bytes, so the FIFO always holds at least twice its 4 bytes of XOFF
        // headroom.
        if (!ParseNumber(value, number) || number < kSmallestFifo || number > kLargestFifo) {
          return bad_value();
        }
        options.fifo.capacity = number;
      } else if (name == "--line-time") {
        // Accepts up to one second. Resetting xoff_at lets this line time override an earlier
        // --xoff-at. A later --xoff-at still overrides it, because its derived value is applied
        // after the loop.
        if (!ParseNumber(value, number) || number > kLongestLineTimeUs) return bad_value();
        options.fifo.line_time = std::chrono::microseconds(number);
        xoff_at = 0;
      } else if (name == "--xoff-at") {
        // Accepts 300 to 4,000,000 baud.
        if (!ParseNumber(value, number) || number < 300 || number > 4000000) return bad_value();
        xoff_at = number;
      } else if (name == "--corrupt-read") {
        if (!ParseNumber(value, options.faults.corrupt_read)) return bad_value();
      } else if (name == "--high-bytes") {
        if (!ParseHighBytes(value, high)) return bad_value();
        options.faults.high_bytes.push_back(high);
      } else if (name == "--replace") {
        if (!ParseReplacement(value, replacement)) return bad_value();
        options.faults.replacements.push_back(replacement);
      } else if (name == "--silent-after") {
        // --silent-after and --hang-up-after share the same 64-bit temporary.
        if (!ParseNumber(value, silent)) return bad_value();
        options.faults.silent_after = silent;
      } else if (name == "--hang-up-after") {
        if (!ParseNumber(value, silent)) return bad_value();
        options.faults.hang_up_after = silent;
      } else if (name == "--chunk") {
        if (!ParseChunk(value, options.faults)) return bad_value();
      } else if (name == "--corrupt-reflection") {
        if (!ParseOccurrences(value, options.faults.corrupt_reflection)) return bad_value();
      } else if (name == "--drop-reflection") {
        if (!ParseOccurrences(value, options.faults.drop_reflection)) return bad_value();
      } else if (name == "--nak-first") {
        if (!ParseNumber(value, options.faults.nak_first)) return bad_value();
      } else if (name == "--nak-every") {
        if (!ParseNumber(value, options.faults.nak_every)) return bad_value();
      } else if (name == "--nak") {
        if (!ParseOccurrences(value, options.faults.nak_packets)) return bad_value();
      } else if (name == "--stuck-byte") {
        std::uint32_t address = 0;
        // Accepts decimal or 0x hex; the address is not range-checked here.
        if (!ParseAddress(value, address)) return bad_value();
        options.faults.stuck_byte = address;
      } else {
        error = "unknown option " + name;
        return std::nullopt;
      }
    }
    // Recorded only after a successful parse. The name is stored without its "=value" part, and
    // the value is empty for flags. FaultThatDoesNotApply reads this list below.
    options.given.push_back({name, value});
  }

  // Captured before the default capacity is filled in, so it tells whether --rx-fifo itself was
  // given.
  const bool fifo_given = options.fifo.capacity != 0;
  // --line-time or --xoff-at alone implies the default FIFO of 16 bytes. A --line-time=0 without
  // --xoff-at leaves the model off.
  if ((xoff_at != 0 || options.fifo.line_time.count() != 0) && !fifo_given) {
    options.fifo.capacity = kDefaultFifo;
  }
  if (xoff_at != 0) {
    // One byte more than the FIFO holds arrives while a line is processed at
    // this rate: from it on, the ROM loses bytes unless the host pauses.
    const std::uint64_t bytes = options.fifo.capacity + 1;
    // Rounds up to whole microseconds the time that capacity+1 ten-bit bytes take at xoff_at;
    // 10,000,000 is 10 bits times 1,000,000 µs. For example, with 16 bytes at 115200: 17 ×
    // 10,000,000 / 115200 = 1475.7, so 1476 µs.
    options.fifo.line_time = std::chrono::microseconds((bytes * 10'000'000 + xoff_at - 1) / xoff_at);
  }
  // Checked after the defaults are applied, so an implied FIFO also needs --line-speed, whatever
  // order the options came in.
  if (options.fifo.capacity != 0 && !options.line.emulate_speed) {
    error = "--rx-fifo, --line-time and --xoff-at need --line-speed";
    return std::nullopt;
  }
  // Any given --corrupt-reflection or --drop-reflection has a first of at least 1, because
  // ParseOccurrences refuses 0.
  if ((options.faults.corrupt_reflection.first != 0 || options.faults.drop_reflection.first != 0) &&
      !options.line.half_duplex) {
    error = "--corrupt-reflection and --drop-reflection need --half-duplex";
    return std::nullopt;
  }

  // Resolved only after every argument has been seen. An ADuC70xx name fills aduc_product with the
  // name from FindAducPart's result and leaves lpc_part empty. Any other name goes to the LPC
  // catalog.
  if (IsAducName(part)) {
    const std::optional<AducPart> aduc = FindAducPart(part);
    if (!aduc) {
      error = "unknown ADuC70xx part \"" + part + "\" (see --list-parts)";
      return std::nullopt;
    }
    options.aduc_product = std::string(aduc->name);
  } else {
    options.lpc_part = FindLpcPart(part);
    if (!options.lpc_part) {
      error = "unknown part \"" + part + "\" (see --list-parts)";
      return std::nullopt;
    }
  }
  // Runs last, once the target is known, and receives the empty lpc_part for an ADuC70xx target
  // along with every option as given.
  if (auto refusal = FaultThatDoesNotApply(options.lpc_part, options.given)) {
    error = *refusal;
    return std::nullopt;
  }
  return options;
}

std::string SimUsage() {
  // Doubles as the option table for TakesValue. A value option needs a line starting with two
  // spaces and "--name=", plus a branch in ParseSimOptions.
  return R"(Usage: korvane-sim [options]

Simulates the serial boot loader of an NXP LPC part or an Analog Devices
ADuC70xx on a new pseudo-terminal. The first line on standard output is the
device to give korvane; a summary of every session goes to standard error.

Target:
  --part=NAME|ID        LPC part by name (LPC1768, LPC1114/102, LPC4337) or
                        part ID (0x26013F37, 637615927); ADuC70xx by name
                        (ADuC7026). Default LPC1768.
  --aduc                same as --part=ADuC7026
  --list-parts          print the LPC and ADuC70xx parts and exit
  --crp=none|1|2|3|noisp  code read protection in force (default: from the
                        flash word at 0x2FC)
  --flash-in=FILE       flash contents at start (.hex: Intel HEX, else raw
                        binary from the flash base)

Where the manuals are silent (LPC boot ROM):
  --read-ack-echo=off|on
                        with echo on, the host's OK/RESEND after a read's
                        checksum line is echoed (default off)
  --blank-check-zero=rom|flash
                        the blank check of sector 0 sees the boot ROM over
                        the first 64 (LPC2xxx) or 512 bytes, or the flash
                        (default: rom on LPC2xxx, flash on the others)
  --read-at-zero=rom|flash
                        read memory over those bytes returns the boot ROM or
                        the flash (default rom)
  --go-below-overlay=runs|refused|overlay
                        Cortex-M: the go command below 0x200 runs the code
                        (default), is refused (ADDR_ERROR), or is taken and
                        starts nothing (the ROM jumps into its overlay)

Results:
  --flash-out=FILE      flash contents, written at the end of every session,
                        on SIGUSR1 and at exit
  --transcript=FILE     one line per event, written as it happens
  --expect=FILE         compare the flash with this image (.hex or binary at
                        the flash base) after every session; exit status 1 if
                        the last comparison failed, 3 if no host ended a
                        session
  --quiet               no session summary on standard error
  --record-host         every byte the host sends into the transcript, as
                        it arrives ("host" lines)

Lifetime and line:
  --link=PATH           also make PATH a symbolic link to the device
  --once                exit when the first session ends (the host closes
                        the device)
  --time-limit=SECONDS  exit after this long in any case
  --line-speed          take 10 bit times per byte at the baud rate the host
                        set on the device, in both directions
  --latency=MS          delay every answer by MS (USB-serial bridges)
  --half-duplex         reflect every host byte back, as a one-wire line does
  --echo-at-line-end    LPC: echo a line when it ends, not character by
                        character (always so with --half-duplex)
  --spin=US             with --line-speed: wake US microseconds (at most
                        1000) before each byte is due and poll until then,
                        for timing to the microsecond at the cost of CPU
  --rx-fifo=BYTES       LPC: a receive FIFO of BYTES (8 to 4096) that fills
                        while the ROM processes a line; XOFF when 4 bytes
                        short of full, XON at half; bytes arriving at a full
                        FIFO are lost. Needs --line-speed
  --line-time=US        LPC: the ROM is busy US microseconds after every
                        line end (default 0; FIFO of 16 when no --rx-fifo)
  --xoff-at=BAUD        LPC: a line time under which the FIFO overflows at
                        BAUD and above unless the host honours XOFF
  --host-ignores-xoff   the host keeps sending after XOFF, whatever flow
                        control it set (a bridge that ignores it)

Faults (counted per session):
  --ignore-sync=N       leave the first N sync attempts unanswered
  --fail=CMD:CODE[:N]   answer LPC command CMD with result CODE (every time,
                        or only the Nth time); repeatable
  --corrupt-echo=N      change the echo of the Nth data line (LPC8xx: byte)
  --resend=M            answer RESEND to the first M block checksums
  --corrupt-line=N      receive the Nth data line with one bit flipped (its
                        block checksum then fails)
  --isp-erratum=N       LPC177x/8x: above 57600 baud lose every Nth character
                        received, as erratum ISP.1 warns
  --corrupt-read=N      send the Nth block of read-memory data with a wrong
                        checksum line (once; the block sent again is right)
  --high-bytes=TAG:B:A  send B bytes of 0x80-0xFF before and A after the
                        answers tagged TAG (a command letter, '?', confirm,
                        crystal, data, checksum, id, or * for all); repeatable
  --replace=TAG:TEXT[:N]
                        send TEXT instead of the answer tagged TAG (see
                        --high-bytes; every time, or only the Nth time);
                        TEXT takes \r, \n, \\ and \xNN, a colon is \x3A;
                        empty TEXT loses the answer; repeatable
  --silent-after=N      send nothing more after N bytes
  --chunk=SIZE:GAP_MS   send answers in pieces of SIZE bytes, GAP_MS apart
  --hang-up-after=N     the device goes away once the host has sent N bytes
                        (a USB adapter pulled out); the simulator then ends
  --corrupt-reflection=N[:COUNT]
                        half-duplex: reflect the Nth host byte (and COUNT-1
                        after it) altered
  --drop-reflection=N[:COUNT]
                        half-duplex: do not reflect the Nth host byte (and
                        COUNT-1 after it)
  --nak-first=N         ADuC70xx: refuse the first N packets
  --nak-every=N         ADuC70xx: refuse every Nth packet
  --nak=N[:COUNT]       ADuC70xx: refuse the Nth packet (and COUNT-1 after it)
  --stuck-byte=ADDRESS  ADuC70xx: the flash byte at ADDRESS (0x80000 or its
                        mirror at 0; decimal or 0x hex) never programs

A fault that the simulated target cannot show is refused: LPC faults and
--crp on an ADuC70xx, ADuC70xx faults on an LPC part, --resend,
--corrupt-read, --read-ack-echo and the checksum tag on LPC8xx parts,
--blank-check-zero, --read-at-zero and --go-below-overlay on parts without
flash at address 0 (and --go-below-overlay on LPC2xxx),
unknown command letters and answer tags.

Other:
  --help, -h            print this text and exit
  --version             print the version and exit

Exit status: 0 the run ended (with --expect: the flash matched after the last
session); 1 with --expect, the flash did not match; 2 the command line or the
setup (device, files) was refused; 3 with --expect, no host ended a session
before the simulator stopped, so there is no verdict.
)";
}

}  // namespace korvane::sim
