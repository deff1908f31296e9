#include "sim/sim_options.h"

#include "sim/aduc_parts.h"

#include <charconv>
#include <cstdlib>

namespace korvane::sim {
namespace {

constexpr std::string_view kDefaultPart = "LPC1768";

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value, 10);
  return !text.empty() && error == std::errc{} && end == last;
}

bool ParseSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && value > 0;
}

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

bool ParseFailure(std::string_view text, CommandFailure& failure) {
  const auto parts = SplitColons(text);
  if (parts.size() < 2 || parts.size() > 3 || parts[0].size() != 1) return false;
  failure.command = parts[0][0];
  if (!ParseNumber(parts[1], failure.code) || failure.code > 255) return false;
  return parts.size() == 2 || (ParseNumber(parts[2], failure.occurrence) && failure.occurrence > 0);
}

bool ParseHighBytes(std::string_view text, HighBytes& high) {
  const auto parts = SplitColons(text);
  if (parts.size() != 3 || parts[0].empty()) return false;
  high.tag = parts[0];
  return ParseNumber(parts[1], high.before) && ParseNumber(parts[2], high.after);
}

bool ParseChunk(std::string_view text, FaultPlan& faults) {
  const auto parts = SplitColons(text);
  return parts.size() == 2 && ParseNumber(parts[0], faults.chunk_size) && faults.chunk_size > 0 &&
         ParseNumber(parts[1], faults.chunk_gap_ms);
}

// N or N:COUNT, N counted from 1.
bool ParseReflectedBytes(std::string_view text, ReflectedBytes& run) {
  const auto parts = SplitColons(text);
  if (parts.empty() || parts.size() > 2 || !ParseNumber(parts[0], run.first) || run.first == 0) {
    return false;
  }
  return parts.size() == 1 || (ParseNumber(parts[1], run.count) && run.count > 0);
}

std::optional<Crp> ParseCrp(std::string_view text) {
  if (text == "none") return Crp::kNone;
  if (text == "1") return Crp::kCrp1;
  if (text == "2") return Crp::kCrp2;
  if (text == "3") return Crp::kCrp3;
  if (text == "noisp") return Crp::kNoIsp;
  return std::nullopt;
}

// A flash address in decimal or, with "0x", in hex.
bool ParseAddress(std::string_view text, std::uint32_t& value) {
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
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::string value;
    bool has_value = false;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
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
    auto bad_value = [&] {
      error = "bad value for " + name + ": \"" + value + "\"";
      return std::nullopt;
    };
    auto flag = [&](bool& field) -> bool {
      if (has_value) {
        error = "option " + name + " takes no value";
        return false;
      }
      field = true;
      return true;
    };
    std::uint64_t silent = 0;
    CommandFailure failure;
    HighBytes high;
    double seconds = 0;
    std::uint32_t latency_ms = 0;
    std::uint32_t spin_us = 0;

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
    } else if (name == "--aduc") {
      bool aduc = false;
      if (!flag(aduc)) return std::nullopt;
      part = "ADuC7026";
    } else if (!name.starts_with("--")) {
      error = "unexpected argument \"" + arguments[i] + "\"";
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
        if (!ParseNumber(value, spin_us) || spin_us > 1000) return bad_value();
        options.line.spin = std::chrono::microseconds(spin_us);
      } else if (name == "--crp") {
        options.crp = ParseCrp(value);
        if (!options.crp) return bad_value();
      } else if (name == "--ignore-sync") {
        if (!ParseNumber(value, options.faults.ignore_sync)) return bad_value();
      } else if (name == "--fail") {
        if (!ParseFailure(value, failure)) return bad_value();
        options.faults.failures.push_back(failure);
      } else if (name == "--corrupt-echo") {
        if (!ParseNumber(value, options.faults.corrupt_echo)) return bad_value();
      } else if (name == "--resend") {
        if (!ParseNumber(value, options.faults.resend_first)) return bad_value();
      } else if (name == "--high-bytes") {
        if (!ParseHighBytes(value, high)) return bad_value();
        options.faults.high_bytes.push_back(high);
      } else if (name == "--silent-after") {
        if (!ParseNumber(value, silent)) return bad_value();
        options.faults.silent_after = silent;
      } else if (name == "--chunk") {
        if (!ParseChunk(value, options.faults)) return bad_value();
      } else if (name == "--corrupt-reflection") {
        if (!ParseReflectedBytes(value, options.faults.corrupt_reflection)) return bad_value();
      } else if (name == "--drop-reflection") {
        if (!ParseReflectedBytes(value, options.faults.drop_reflection)) return bad_value();
      } else if (name == "--nak-first") {
        if (!ParseNumber(value, options.faults.nak_first)) return bad_value();
      } else if (name == "--nak-every") {
        if (!ParseNumber(value, options.faults.nak_every)) return bad_value();
      } else if (name == "--stuck-byte") {
        std::uint32_t address = 0;
        if (!ParseAddress(value, address)) return bad_value();
        options.faults.stuck_byte = address;
      } else if (name == "--hang-up-after") {
        std::uint64_t count = 0;
        if (!ParseNumber(value, count) || count == 0) return bad_value();
        options.faults.hang_up_after = count;
      } else {
        error = "unknown option " + name;
        return std::nullopt;
      }
    }
  }

  if ((options.faults.corrupt_reflection.first != 0 || options.faults.drop_reflection.first != 0) &&
      !options.line.half_duplex) {
    error = "--corrupt-reflection and --drop-reflection need --half-duplex";
    return std::nullopt;
  }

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
  return options;
}

std::string SimUsage() {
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

Results:
  --flash-out=FILE      flash contents, written at the end of every session,
                        on SIGUSR1 and at exit
  --transcript=FILE     one line per event, written as it happens
  --expect=FILE         compare the flash with this image (.hex or binary at
                        the flash base) after every session; exit status 1 if
                        the last comparison failed
  --quiet               no session summary on standard error

Lifetime and line:
  --link=PATH           also make PATH a symbolic link to the device
  --once                exit when the first session ends (the host closes
                        the device)
  --time-limit=SECONDS  exit after this long in any case
  --line-speed          take 10 bit times per byte at the baud rate the host
                        set on the device, in both directions
  --latency=MS          delay every answer by MS (USB-serial bridges)
  --half-duplex         reflect every host byte back, as a one-wire line does
  --spin=US             with --line-speed: wake US microseconds (at most
                        1000) before each byte is due and poll until then,
                        for timing to the microsecond at the cost of CPU

Faults (counted per session):
  --ignore-sync=N       leave the first N sync attempts unanswered
  --fail=CMD:CODE[:N]   answer LPC command CMD with result CODE (every time,
                        or only the Nth time); repeatable
  --corrupt-echo=N      change the echo of the Nth data line (LPC8xx: byte)
  --resend=M            answer RESEND to the first M block checksums
  --high-bytes=TAG:B:A  send B bytes of 0x80-0xFF before and A after the
                        answers tagged TAG (a command letter, '?', confirm,
                        crystal, data, checksum, id, or * for all); repeatable
  --silent-after=N      send nothing more after N bytes
  --chunk=SIZE:GAP_MS   send answers in pieces of SIZE bytes, GAP_MS apart
  --corrupt-reflection=N[:COUNT]
                        half-duplex: reflect the Nth host byte (and COUNT-1
                        after it) altered
  --drop-reflection=N[:COUNT]
                        half-duplex: do not reflect the Nth host byte (and
                        COUNT-1 after it)
  --nak-first=N         ADuC70xx: refuse the first N packets
  --nak-every=N         ADuC70xx: refuse every Nth packet
  --stuck-byte=ADDRESS  ADuC70xx: the flash byte at ADDRESS (0x80000 or its
                        mirror at 0; decimal or 0x hex) never programs
  --hang-up-after=N     close the device after the Nth byte from the host, as
                        an unplugged adapter does, and end the simulator
)";
}

}  // namespace korvane::sim
