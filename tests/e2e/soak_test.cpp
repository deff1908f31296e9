// The reliability run: many downloads in a row, each onto a fresh simulated
// target of a randomly chosen kind, with a random image, random options and
// random faults of the line and of the boot loader. After every run either
// korvane exited 0 and the flash holds exactly the image (vector checksum
// patched, every sector it reaches erased first), or korvane exited non-zero
// with a status that names one of the faults that took effect. Nothing may
// ever report success over wrong flash contents.
//
// Environment:
//   KORVANE_SOAK_SEED        seed of the first run (decimal or 0x...); run i
//                            uses seed + i. Default: the suite's seed
//                            (KORVANE_TEST_SEED, or a fresh one, printed).
//   KORVANE_SOAK_ITERATIONS  most runs to make.
//   KORVANE_SOAK_SECONDS     no new run starts after this many seconds.
//   KORVANE_SOAK_VERBOSE     1: one line per run (seed, target, faults, status).
// A failing run prints the line that replays it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "e2e/soak_targets.h"
#include "tests/support/test_seed.h"

namespace korvane::e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// About a minute on a shared two-core machine; sanitized binaries are several
// times slower, so they make fewer runs in about the same time.
constexpr std::uint64_t kDefaultIterations = kSanitized ? 40 : 100;
constexpr double kDefaultSeconds = kSanitized ? 60 : 55;

// Bounds of every process of one run.
constexpr milliseconds kKorvaneLimit(90000);
constexpr milliseconds kSimLimit(120000);

// splitmix64: small, fast and the same on every platform, so a seed replays
// the same run anywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : Next() % n; }
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
    return low + Below(high - low + 1);
  }
  bool Percent(unsigned chance) { return Below(100) < chance; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::uint64_t state_;
};

std::optional<std::uint64_t> EnvironmentNumber(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------
// Faults and what they may do to a run.

enum class FaultKind {
  kIgnoreSync,
  kCommandFailure,
  kCorruptEcho,
  kResend,
  kHighBytes,
  kSilentAfter,
  kChunk,
  kLatency,
  kNakFirst,
  kNakEvery,
  kLineSpeed,    // bytes take their time on the wire at the host's baud rate
  kEchoingLine,  // a one-wire line that reflects every host byte
};

struct Fault {
  FaultKind kind;
  std::string argument;  // the simulator option
  std::uint64_t count = 0;
  char command = 0;  // kCommandFailure
  int code = 0;      // kCommandFailure
  std::string tag;   // kHighBytes
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};

// Exit statuses of a download that lost its way in a garbled or silent
// dialogue: the failed step's own value (sync 1, confirmation 2, oscillator
// 3, boot code 4, part ID 5, data echo 6, block checksums 7 and 8), or 255
// for a refused command with no result code readable.
const std::set<int> kGarbledDialogueStatuses = {1, 2, 3, 4, 5, 6, 7, 8, 255};

// What korvane prints for each ISP result code (NXP user manuals, "ISP
// return codes").
constexpr std::string_view kResultCodeNames[] = {
    "CMD_SUCCESS",                              // 0
    "INVALID_COMMAND",                          // 1
    "SRC_ADDR_ERROR",                           // 2
    "DST_ADDR_ERROR",                           // 3
    "SRC_ADDR_NOT_MAPPED",                      // 4
    "DST_ADDR_NOT_MAPPED",                      // 5
    "COUNT_ERROR",                              // 6
    "INVALID_SECTOR",                           // 7
    "SECTOR_NOT_BLANK",                         // 8
    "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION",  // 9
    "COMPARE_ERROR",                            // 10
    "BUSY",                                     // 11
    "PARAM_ERROR",                              // 12
    "ADDR_ERROR",                               // 13
    "ADDR_NOT_MAPPED",                          // 14
    "CMD_LOCKED",                               // 15
    "INVALID_CODE",                             // 16
    "INVALID_BAUD_RATE",                        // 17
    "INVALID_STOP_BIT",                         // 18
    "CODE READ PROTECTION ENABLED",             // 19
};

// ---------------------------------------------------------------------------
// One run: target, image, options, faults.

struct Scenario {
  std::uint64_t seed = 0;
  const SoakTarget* target = nullptr;
  Bytes file_bytes;
  bool hex = false;
  std::optional<std::uint32_t> entry;  // start address record of the HEX file
  std::size_t hex_record_bytes = 16;
  bool verify = false;
  bool wipe = false;
  bool no_start = false;
  // -halfduplex: korvane reads back and drops the reflection of every byte
  // it sends, right for a line that echoes (--half-duplex), wrong otherwise.
  bool half_duplex = false;
  std::optional<std::uint64_t> sync_attempts;
  std::string baud = "115200";
  int debug_level = 2;
  std::vector<Fault> faults;

  [[nodiscard]] bool IsLpc() const { return target->protocol != SoakProtocol::kAduc; }
  [[nodiscard]] std::vector<std::string> SimArguments() const;
  [[nodiscard]] std::vector<std::string> KorvaneOptions() const;
  [[nodiscard]] std::string Describe() const;
};

std::vector<std::string> Scenario::SimArguments() const {
  std::vector<std::string> arguments = {"--part=" + std::string(target->part), "--once", "--quiet"};
  if (IsLpc()) arguments.emplace_back("--crp=none");
  for (const Fault& fault : faults) arguments.push_back(fault.argument);
  return arguments;
}

std::vector<std::string> Scenario::KorvaneOptions() const {
  std::vector<std::string> options;
  if (!IsLpc()) options.emplace_back("-ADARM");
  if (debug_level != 2) options.push_back("-debug" + std::to_string(debug_level));
  if (verify) options.emplace_back("-Verify");
  if (wipe) options.emplace_back("-wipe");
  if (no_start) options.emplace_back("-donotstart");
  if (half_duplex) options.emplace_back("-halfduplex");
  if (sync_attempts) options.push_back("-try" + std::to_string(*sync_attempts));
  if (!hex) options.emplace_back("-bin");
  return options;
}

std::string Scenario::Describe() const {
  std::ostringstream text;
  text << target->part << ", " << file_bytes.size() << "-byte image as "
       << (hex ? "Intel HEX (" + std::to_string(hex_record_bytes) + "-byte records)" : "binary");
  if (entry) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", *entry);
    text << ", entry " << address;
  }
  text << "\n  korvane";
  for (const std::string& option : KorvaneOptions()) text << ' ' << option;
  text << " IMAGE DEVICE " << baud << " 12000\n  korvane-sim";
  for (const std::string& argument : SimArguments()) text << ' ' << argument;
  return text.str();
}

// Image sizes: mostly small, some near sector boundaries, some large.
std::size_t PickImageLength(Random& random, const SoakTarget& target) {
  const std::size_t most = target.max_image;
  if (random.Percent(25) && !target.sectors.empty()) {
    std::size_t boundary = 0;
    const std::size_t sectors = random.Between(1, target.sectors.size());
    for (std::size_t i = 0; i < sectors && boundary + target.sectors[i] <= most; ++i) {
      boundary += target.sectors[i];
    }
    const std::vector<long> nudges = {-5, -4, -1, 0, 0, 1, 3, 4};
    const long length = static_cast<long>(boundary) + random.Pick(nudges);
    return static_cast<std::size_t>(std::clamp<long>(length, 1, static_cast<long>(most)));
  }
  if (random.Percent(8)) return random.Between(1, 40);
  // Log-uniform from 16 bytes up.
  const double exponent = 4.0 + (std::log2(static_cast<double>(most)) - 4.0) *
                                    static_cast<double>(random.Below(1000001)) / 1e6;
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::exp2(exponent)), 1, most);
}

Bytes PickImage(Random& random, const SoakTarget& target, std::size_t length) {
  Bytes bytes(length);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random.Next() >> 56);
  // Bytes every line discipline has an opinion about: flow control, Escape,
  // line ends, the sync character, NUL, erased flash and high bytes.
  if (random.Percent(25)) {
    static const std::vector<std::uint8_t> kTricky = {0x11, 0x13, 0x1B, '\r', '\n', '?',
                                                      0x00, 0xFF, 0x80, 0x06, 0x07, 0x08};
    for (auto& byte : bytes) {
      if (random.Percent(30)) byte = random.Pick(kTricky);
    }
  }
  // Whole sectors of 0xFF are skipped by korvane but must still end erased.
  if (random.Percent(30) && target.sectors.size() > 1) {
    std::size_t start = 0;
    for (std::size_t sector = 0; sector < target.sectors.size(); ++sector) {
      const std::size_t end = start + target.sectors[sector];
      if (sector != 0 && end <= length && random.Percent(40)) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
      }
      start = end;
    }
  }
  return bytes;
}

Fault PickLpcFault(Random& random, const Scenario& scenario, std::size_t image_length) {
  const bool raw = scenario.target->protocol == SoakProtocol::kLpcRaw;
  const bool two_banks = scenario.target->two_banks;
  Fault fault{};
  switch (random.Below(10)) {
    case 0:
      fault.kind = FaultKind::kIgnoreSync;
      fault.count = random.Between(1, 3);
      fault.argument = "--ignore-sync=" + std::to_string(fault.count);
      break;
    case 1: {
      fault.kind = FaultKind::kCommandFailure;
      std::vector<char> commands = {'U', 'P', 'E', 'W', 'C', 'M', 'G', 'J', 'K'};
      if (two_banks) commands.push_back('S');
      fault.command = random.Pick(commands);
      // Real result codes, never CMD_SUCCESS.
      fault.code = static_cast<int>(random.Between(1, 19));
      fault.count = random.Percent(50) ? 0 : random.Between(1, 4);
      fault.argument = std::string("--fail=") + fault.command + ":" + std::to_string(fault.code) +
                       (fault.count ? ":" + std::to_string(fault.count) : "");
      break;
    }
    case 2: {
      fault.kind = FaultKind::kCorruptEcho;
      // Data lines of 45 bytes (raw: single bytes); now and then one too far.
      const std::size_t units = raw ? image_length : (image_length + 44) / 45;
      fault.count = random.Between(1, units + 2);
      fault.argument = "--corrupt-echo=" + std::to_string(fault.count);
      break;
    }
    case 3:
      if (raw) return PickLpcFault(random, scenario, image_length);
      fault.kind = FaultKind::kResend;
      fault.count = random.Between(1, 4);
      fault.argument = "--resend=" + std::to_string(fault.count);
      break;
    case 4: {
      fault.kind = FaultKind::kHighBytes;
      std::vector<std::string> tags = {"?", "confirm", "crystal", "U", "K", "J",    "P",
                                       "E", "W",       "C",       "M", "G", "data", "*"};
      if (!raw) tags.emplace_back("checksum");
      if (two_banks) tags.emplace_back("S");
      fault.tag = random.Pick(tags);
      fault.before = random.Below(3);
      fault.after = random.Between(fault.before == 0 ? 1 : 0, 3);
      fault.argument = "--high-bytes=" + fault.tag + ":" + std::to_string(fault.before) + ":" +
                       std::to_string(fault.after);
      break;
    }
    case 5:
      fault.kind = FaultKind::kSilentAfter;
      // Somewhere in the handshake, the identification or the data.
      fault.count = random.Percent(50) ? random.Below(120) : random.Below(image_length * 2 + 200);
      fault.argument = "--silent-after=" + std::to_string(fault.count);
      break;
    case 6: {
      fault.kind = FaultKind::kChunk;
      const std::vector<std::uint64_t> sizes = {1, 2, 3, 5, 7, 16, 31, 64};
      fault.count = random.Pick(sizes);
      const std::uint64_t gap = fault.count >= 16 && random.Percent(50) ? 1 : 0;
      fault.argument = "--chunk=" + std::to_string(fault.count) + ":" + std::to_string(gap);
      break;
    }
    case 8:
      fault.kind = FaultKind::kLineSpeed;
      fault.argument = "--line-speed";
      break;
    case 9:
      if (random.Percent(50)) {
        fault.kind = FaultKind::kEchoingLine;
        fault.argument = "--half-duplex";
        break;
      }
      [[fallthrough]];
    default:
      fault.kind = FaultKind::kLatency;
      fault.count = random.Between(1, 3);
      fault.argument = "--latency=" + std::to_string(fault.count);
      break;
  }
  return fault;
}

Fault PickAducFault(Random& random, std::size_t image_length) {
  Fault fault{};
  switch (random.Below(9)) {
    case 0:
      fault.kind = FaultKind::kIgnoreSync;
      fault.count = random.Between(1, 5);
      fault.argument = "--ignore-sync=" + std::to_string(fault.count);
      break;
    case 1:
      fault.kind = FaultKind::kNakFirst;
      fault.count = random.Between(1, 4);
      fault.argument = "--nak-first=" + std::to_string(fault.count);
      break;
    case 2:
      fault.kind = FaultKind::kNakEvery;
      fault.count = random.Between(1, 6);
      fault.argument = "--nak-every=" + std::to_string(fault.count);
      break;
    case 3: {
      fault.kind = FaultKind::kHighBytes;
      fault.tag = random.Percent(60) ? "id" : "*";
      fault.before = random.Below(3);
      fault.after = random.Between(fault.before == 0 ? 1 : 0, 3);
      fault.argument = "--high-bytes=" + fault.tag + ":" + std::to_string(fault.before) + ":" +
                       std::to_string(fault.after);
      break;
    }
    case 4:
      fault.kind = FaultKind::kSilentAfter;
      // The identification is 24 bytes, then one acknowledgement per packet.
      fault.count = random.Below(24 + image_length / 250 + 4);
      fault.argument = "--silent-after=" + std::to_string(fault.count);
      break;
    case 5: {
      fault.kind = FaultKind::kChunk;
      fault.count = random.Between(1, 8);
      fault.argument =
          "--chunk=" + std::to_string(fault.count) + ":" + std::to_string(random.Below(3));
      break;
    }
    case 6:
      fault.kind = FaultKind::kLineSpeed;
      fault.argument = "--line-speed";
      break;
    case 7:
      fault.kind = FaultKind::kEchoingLine;
      fault.argument = "--half-duplex";
      break;
    default:
      fault.kind = FaultKind::kLatency;
      fault.count = random.Between(1, 5);
      fault.argument = "--latency=" + std::to_string(fault.count);
      break;
  }
  return fault;
}

// Longest image worth sending over a line slowed down by the fault.
std::size_t LongestImageOver(const Fault& fault) {
  switch (fault.kind) {
    // A few milliseconds per answer.
    case FaultKind::kChunk:
    case FaultKind::kLatency:
      return 12 * 1024;
    // About 1.4 s per KiB of UU-encoded data at 57600 baud.
    case FaultKind::kLineSpeed:
      return 3 * 1024;
    default:
      return SIZE_MAX;
  }
}

bool HasFault(const Scenario& scenario, FaultKind kind) {
  return std::any_of(scenario.faults.begin(), scenario.faults.end(),
                     [kind](const Fault& fault) { return fault.kind == kind; });
}

bool BreaksSynchronisation(const Fault& fault) {
  return fault.kind == FaultKind::kSilentAfter ||
         (fault.kind == FaultKind::kHighBytes && (fault.tag == "?" || fault.tag == "*"));
}

Scenario PickScenario(std::uint64_t seed) {
  Random random(seed);
  Scenario scenario;
  scenario.seed = seed;
  const auto targets = SoakTargets();
  scenario.target = &targets[random.Below(targets.size())];
  const SoakTarget& target = *scenario.target;

  std::size_t length = PickImageLength(random, target);
  if (scenario.IsLpc()) {
    // An LPC image must supply the whole vector table (32 bytes) of the
    // sector 0 it writes; a shorter one is refused before anything is sent
    // (the image refusals have their own tests).
    length = std::max<std::size_t>(length, 32);
  }
  scenario.hex = target.two_banks || random.Percent(50);
  scenario.hex_record_bytes = random.Percent(70) ? 16 : random.Between(1, 64);

  const std::vector<std::string> bauds = {"9600", "19200", "38400", "57600", "115200", "230400"};
  scenario.baud = random.Pick(bauds);
  if (random.Percent(10)) scenario.debug_level = static_cast<int>(random.Between(1, 3));

  if (scenario.IsLpc()) {
    scenario.verify = random.Percent(50);
    scenario.wipe = random.Percent(20);
    scenario.no_start = random.Percent(20);
    if (random.Percent(40)) scenario.sync_attempts = random.Between(1, 4);
    if (scenario.hex && (target.two_banks || random.Percent(50))) {
      // An entry point inside the image, as a linker names it: Thumb code on
      // odd addresses, ARM code on words.
      const std::uint32_t offset = static_cast<std::uint32_t>(random.Below(length) & ~3ULL);
      scenario.entry = target.flash_base + offset + (target.arm_mode ? 0 : 1);
    }
  }

  const std::uint64_t fault_count = random.Percent(15) ? 0 : random.Percent(65) ? 1 : 2;
  while (scenario.faults.size() < fault_count) {
    Fault fault =
        scenario.IsLpc() ? PickLpcFault(random, scenario, length) : PickAducFault(random, length);
    // Only --fail and --high-bytes add up; of other options the last counts.
    const bool repeatable =
        fault.kind == FaultKind::kCommandFailure || fault.kind == FaultKind::kHighBytes;
    if (!repeatable && std::any_of(scenario.faults.begin(), scenario.faults.end(),
                                   [&](const Fault& other) { return other.kind == fault.kind; })) {
      continue;
    }
    scenario.faults.push_back(std::move(fault));
  }
  for (const Fault& fault : scenario.faults) {
    length = std::min(length, LongestImageOver(fault));
    if (fault.kind == FaultKind::kLineSpeed && std::stoul(scenario.baud) < 57600) {
      scenario.baud = "115200";
    }
    // A target that can no longer synchronise costs half a second per
    // attempt: bound the attempts.
    if (scenario.IsLpc() && BreaksSynchronisation(fault) && !scenario.sync_attempts) {
      scenario.sync_attempts = random.Between(1, 4);
    }
    if (fault.kind == FaultKind::kEchoingLine) scenario.half_duplex = random.Percent(60);
  }
  // Now and then -halfduplex on a line that does not echo: every attempt
  // waits for a reflection in vain.
  if (!HasFault(scenario, FaultKind::kEchoingLine) && random.Percent(4)) {
    scenario.half_duplex = true;
    if (scenario.IsLpc()) scenario.sync_attempts = random.Between(1, 2);
  }
  scenario.file_bytes = PickImage(random, target, length);
  return scenario;
}

// ---------------------------------------------------------------------------
// Files for the run.

// Old flash contents: nothing of them may survive in a sector the download
// reaches, and a missing erase shows as programmed bits ANDed with them.
Bytes PriorFlash(std::uint64_t seed, std::size_t size) {
  Bytes bytes(size);
  std::uint64_t state = seed | 1;
  for (std::size_t at = 0; at < size; at += 8) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    for (std::size_t i = 0; i < 8 && at + i < size; ++i) {
      bytes[at + i] = static_cast<std::uint8_t>(state >> (8 * i));
    }
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Judging one run.

struct RunRecord {
  ProcessResult korvane;
  ProcessResult sim;
  SimResults results;
  Bytes prior;
};

std::size_t CountFaultLines(const SimResults& results, std::string_view text) {
  std::size_t count = 0;
  for (const std::string& line : results.Lines("fault")) count += line.find(text) != line.npos;
  return count;
}

std::string Tail(const std::string& text, std::size_t bytes) {
  return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

std::string TranscriptTail(const SimResults& results, std::size_t lines) {
  std::string text;
  const std::size_t first =
      results.transcript.size() > lines ? results.transcript.size() - lines : 0;
  for (std::size_t i = first; i < results.transcript.size(); ++i) {
    text += "    " + results.transcript[i] + "\n";
  }
  return text;
}

std::string ExpectedGo(const Scenario& scenario) {
  const SoakTarget& target = *scenario.target;
  std::uint32_t address = scenario.entry.value_or(0);
  if (target.go_to_zero) address = 0;
  if (!target.arm_mode) address &= ~1U;
  char text[48];
  std::snprintf(text, sizeof text, "0x%08X %s valid=1", address, target.arm_mode ? "A" : "T");
  return text;
}

// The faults that took effect, and what they allow or demand.
struct Verdict {
  bool must_fail = false;
  std::set<int> statuses;           // non-zero exit statuses they explain
  std::optional<int> refused_code;  // an injected refusal that must be named
  // A go command refused below 0x200 on a Cortex-M part, under the boot
  // ROM's overlay: the part is programmed, and korvane may end 0 saying
  // that a reset starts it.
  bool refused_go_leaves_it_unstarted = false;
  // Answers reached korvane garbled or not at all (high bytes, silence).
  bool garbled_answers = false;
  std::vector<std::string> notes;  // the faults that took effect
};

// An echoing line that korvane does not expect puts its own bytes in front
// of every answer; -halfduplex on a line that does not echo waits for a
// reflection that never comes. Either way no exchange can succeed.
void JudgeLineMismatch(const Scenario& scenario, const std::set<int>& statuses, Verdict& verdict) {
  if (HasFault(scenario, FaultKind::kEchoingLine) == scenario.half_duplex) return;
  verdict.must_fail = true;
  verdict.notes.push_back("-halfduplex does not match the line");
  verdict.statuses.insert(statuses.begin(), statuses.end());
}

Verdict JudgeLpcFaults(const Scenario& scenario, const SimResults& results) {
  Verdict verdict;
  JudgeLineMismatch(scenario, kGarbledDialogueStatuses, verdict);
  const std::size_t resends = CountFaultLines(results, "RESEND for checksum");
  for (const Fault& fault : scenario.faults) {
    switch (fault.kind) {
      case FaultKind::kIgnoreSync:
        if (scenario.sync_attempts && *scenario.sync_attempts <= fault.count) {
          verdict.must_fail = true;
          verdict.notes.push_back("every sync attempt unanswered");
        }
        verdict.statuses.insert(1);
        break;
      case FaultKind::kCommandFailure: {
        bool injected = false;
        for (const std::string& line : results.Lines("cmd")) {
          injected = injected || (line.ends_with(" (injected)") &&
                                  line.find(std::string(" ") + fault.command) != line.npos &&
                                  line.starts_with(std::to_string(fault.code) + " "));
        }
        if (!injected) break;
        verdict.notes.push_back(std::string("refused ") + fault.command);
        if (fault.command == 'K') {
          // A refused boot code version reads as "unknown"; the run goes on.
        } else if (fault.command == 'J') {
          // No part ID: the part is unknown and cannot be programmed.
          verdict.must_fail = true;
          verdict.statuses.insert(1);
        } else if (fault.command == 'G' && !scenario.target->arm_mode &&
                   (scenario.target->go_to_zero || scenario.entry.value_or(0) < 0x200)) {
          verdict.refused_go_leaves_it_unstarted = true;
          verdict.statuses.insert(fault.code);
          verdict.refused_code = fault.code;
        } else {
          verdict.must_fail = true;
          verdict.statuses.insert(fault.code);
          verdict.refused_code = fault.code;
        }
        break;
      }
      case FaultKind::kCorruptEcho:
        if (CountFaultLines(results, "corrupted echo") == 0) break;
        verdict.notes.push_back("corrupted echo");
        verdict.statuses.insert(6);
        // Echoes of lines sent again after a RESEND are not examined.
        if (resends == 0) verdict.must_fail = true;
        break;
      case FaultKind::kResend:
        if (resends >= 3 && fault.count >= 3) {
          verdict.must_fail = true;
          verdict.notes.push_back("a block checksum refused three times");
        }
        if (fault.count >= 3) {
          verdict.statuses.insert(7);
          verdict.statuses.insert(8);
        }
        break;
      case FaultKind::kHighBytes:
      case FaultKind::kSilentAfter:
        if (CountFaultLines(results, fault.kind == FaultKind::kHighBytes ? "high bytes"
                                                                         : "silent after") == 0) {
          break;
        }
        verdict.notes.push_back(fault.kind == FaultKind::kHighBytes ? "high bytes"
                                                                    : "silent target");
        verdict.garbled_answers = true;
        verdict.statuses.insert(kGarbledDialogueStatuses.begin(), kGarbledDialogueStatuses.end());
        break;
      default:
        break;
    }
  }
  return verdict;
}

Verdict JudgeAducFaults(const Scenario& scenario, const SimResults& results) {
  Verdict verdict;
  constexpr int kNoSync = 4;
  constexpr int kPacketRefused = 255;
  constexpr int kNoAnswer = 41;
  JudgeLineMismatch(scenario, {kNoSync, kPacketRefused, kNoAnswer}, verdict);
  for (const Fault& fault : scenario.faults) {
    switch (fault.kind) {
      case FaultKind::kIgnoreSync:
        verdict.statuses.insert(kNoSync);
        if (fault.count >= 5) {
          verdict.must_fail = true;
          verdict.notes.push_back("every sync attempt unanswered");
        }
        break;
      case FaultKind::kNakFirst:
        verdict.statuses.insert(kPacketRefused);
        if (fault.count >= 3) {
          verdict.must_fail = true;
          verdict.notes.push_back("the erase packet refused three times");
        }
        break;
      case FaultKind::kNakEvery:
        verdict.statuses.insert(kPacketRefused);
        if (fault.count == 1) {
          verdict.must_fail = true;
          verdict.notes.push_back("every packet refused");
        }
        break;
      case FaultKind::kHighBytes:
        if (CountFaultLines(results, "high bytes") == 0) break;
        verdict.notes.push_back("high bytes");
        verdict.statuses.insert({kNoSync, kPacketRefused, kNoAnswer});
        // High bytes in front of every acknowledgement: no packet is ever
        // accepted. In front of the identification alone they are skipped.
        if (fault.before > 0 && fault.tag == "*") verdict.must_fail = true;
        break;
      case FaultKind::kSilentAfter:
        if (CountFaultLines(results, "silent after") == 0) break;
        verdict.notes.push_back("silent target");
        verdict.statuses.insert({kNoSync, kPacketRefused, kNoAnswer});
        verdict.must_fail = true;
        break;
      default:
        break;
    }
  }
  return verdict;
}

std::string FirstDifference(const Bytes& flash, const ExpectedFlash& expected,
                            const SoakTarget& target) {
  if (flash.size() != expected.bytes.size()) {
    return "flash file has " + std::to_string(flash.size()) + " bytes, expected " +
           std::to_string(expected.bytes.size());
  }
  std::size_t differing = 0;
  std::string first;
  for (std::size_t at = 0; at < flash.size(); ++at) {
    if (!expected.fixed[at] || flash[at] == expected.bytes[at]) continue;
    if (differing++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "first at 0x%08zX: expected 0x%02X, found 0x%02X",
                    static_cast<std::size_t>(FlashAddressOf(target, at)), expected.bytes[at],
                    flash[at]);
      first = text;
    }
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " bytes differ, " + first;
}

// A block checksum that the boot ROM accepted but whose answer korvane could
// not read counts as refused: korvane sends the block's lines again, and the
// boot ROM takes them for further data, past the count of the write command.
// The download then fails in its data phase. Tolerated here as the price of
// the retry rule; never in a run that exits 0.
bool OverrunAfterUnreadableChecksum(const std::string& violation, int status,
                                    const Verdict& verdict) {
  const bool data_phase_failure = status == 6 || status == 7 || status == 8;
  return data_phase_failure && verdict.garbled_answers &&
         (violation.starts_with("malformed UU data line") ||
          violation.starts_with("UU data line carries"));
}

// "session 1 end valid=1 ...": the LPC boot ROM's test of valid user code
// passed when korvane let go of the line.
bool UserCodeValidAtEnd(const SimResults& results) {
  for (const std::string& line : results.Lines("session")) {
    if (line.find(" end valid=1") != std::string::npos) return true;
  }
  return false;
}

// Every problem of one run, empty when it kept the rules.
std::vector<std::string> Judge(const Scenario& scenario, const RunRecord& run) {
  std::vector<std::string> problems;
  const int status = run.korvane.exit_status;
  if (run.korvane.timed_out) problems.emplace_back("korvane did not end within its limit");
  if (run.sim.timed_out) problems.emplace_back("korvane-sim did not end after the session");
  if (run.results.Lines("session").size() < 2) {
    problems.emplace_back("korvane-sim saw no complete session");
  }
  const Verdict verdict = scenario.IsLpc() ? JudgeLpcFaults(scenario, run.results)
                                           : JudgeAducFaults(scenario, run.results);
  for (const std::string& line : run.results.Lines("violation")) {
    if (!OverrunAfterUnreadableChecksum(line, status, verdict)) {
      problems.push_back("the target model saw a rule broken: " + line);
    }
  }

  const ExpectedFlash expected =
      ExpectedFlashAfterDownload(*scenario.target, scenario.file_bytes, run.prior, scenario.wipe);
  const std::string difference = FirstDifference(run.results.flash, expected, *scenario.target);
  // The boot ROM runs whatever passes its vector checksum at the next reset:
  // a download that stops early must leave the checksum out.
  if (status != 0 && !difference.empty() && UserCodeValidAtEnd(run.results)) {
    problems.push_back("stopped with valid user code over wrong flash contents: " + difference);
  }
  const bool left_unstarted =
      verdict.refused_go_leaves_it_unstarted &&
      run.korvane.out.find("Programmed, not started: the boot ROM refused the go command") !=
          std::string::npos;
  if (status == 0) {
    if (verdict.must_fail)
      problems.emplace_back("exit status 0 although a fault must stop the run");
    if (verdict.refused_go_leaves_it_unstarted && !left_unstarted && scenario.debug_level >= 1) {
      problems.emplace_back("a refused go under the overlay ended 0 without saying so");
    }
    if (!difference.empty()) {
      problems.push_back("exit status 0 with wrong flash contents: " + difference);
    }
    if (scenario.IsLpc()) {
      const std::vector<std::string> go = run.results.Lines("go");
      if (scenario.no_start && !go.empty()) problems.emplace_back("started despite -donotstart");
      const std::vector<std::string> expected_go =
          verdict.refused_go_leaves_it_unstarted ? std::vector<std::string>{}
                                                 : std::vector<std::string>{ExpectedGo(scenario)};
      if (!scenario.no_start && go != expected_go) {
        problems.push_back("go commands accepted: " + std::to_string(go.size()) +
                           (go.empty() ? "" : " (" + go.front() + ")") + ", expected " +
                           (expected_go.empty() ? "none" : expected_go.front()));
      }
      if (run.korvane.out.find("Download Finished") == std::string::npos &&
          scenario.debug_level >= 2) {
        problems.emplace_back("exit status 0 without \"Download Finished\"");
      }
    }
  } else if (!verdict.statuses.contains(status)) {
    std::string explained;
    for (const int allowed : verdict.statuses) explained += " " + std::to_string(allowed);
    problems.push_back("exit status " + std::to_string(status) +
                       (explained.empty() ? " although no fault took effect that may stop the run"
                                          : " is none of the faults' statuses:" + explained));
  } else if (verdict.refused_code && status == *verdict.refused_code) {
    // The result code's meaning is printed at level 1.
    const std::string_view name = kResultCodeNames[status];
    if (run.korvane.out.find(name) == std::string::npos) {
      problems.push_back("refusal with code " + std::to_string(status) + " not named as " +
                         std::string(name));
    }
  }
  return problems;
}

// ---------------------------------------------------------------------------

std::string Notes(const Scenario& scenario, const RunRecord& run) {
  const Verdict verdict = scenario.IsLpc() ? JudgeLpcFaults(scenario, run.results)
                                           : JudgeAducFaults(scenario, run.results);
  std::string text;
  for (const std::string& note : verdict.notes) text += " " + note + ";";
  return text.empty() ? " none" : text;
}

RunRecord RunScenario(const Scenario& scenario) {
  RunRecord run;
  ScopedTempDir dir;
  const SoakTarget& target = *scenario.target;
  run.prior = PriorFlash(scenario.seed, target.flash_file_bytes);
  WriteFile(dir.File("prior.bin"), std::string(run.prior.begin(), run.prior.end()));

  std::string image_path;
  if (scenario.hex) {
    image_path = dir.File("image.hex");
    WriteFile(image_path, IntelHexText(target.flash_base, scenario.file_bytes,
                                       scenario.hex_record_bytes, scenario.entry));
  } else {
    image_path = dir.File("image.bin");
    WriteFile(image_path, std::string(scenario.file_bytes.begin(), scenario.file_bytes.end()));
  }

  std::vector<std::string> sim_arguments = scenario.SimArguments();
  sim_arguments.push_back("--flash-in=" + dir.File("prior.bin"));
  auto sim = SimProcess::Start(sim_arguments, kSimLimit);
  if (!sim || sim->Device().empty()) {
    run.korvane.out = "korvane-sim did not start: " + (sim ? sim->Stderr() : std::string());
    return run;
  }
  std::vector<std::string> arguments = scenario.KorvaneOptions();
  arguments.insert(arguments.end(), {image_path, sim->Device(), scenario.baud, "12000"});
  run.korvane = RunKorvane(arguments, kKorvaneLimit);
  // The session ends when korvane closes the device; --once ends the
  // simulator with it.
  run.sim = sim->Wait(milliseconds(10000));
  run.results = sim->Results();
  return run;
}

struct SoakTally {
  std::uint64_t runs = 0;
  std::uint64_t succeeded = 0;
  std::uint64_t failed_honestly = 0;
};

TEST(Soak, EveryDownloadEndsWithTheImageInFlashOrAStatusThatSaysWhy) {
  const std::optional<std::uint64_t> chosen = EnvironmentNumber("KORVANE_SOAK_SEED");
  const std::uint64_t seed = chosen ? *chosen : testing::TestSeed();
  const std::uint64_t iterations =
      EnvironmentNumber("KORVANE_SOAK_ITERATIONS").value_or(kDefaultIterations);
  const auto budget = EnvironmentNumber("KORVANE_SOAK_SECONDS");
  const double seconds = budget ? static_cast<double>(*budget) : kDefaultSeconds;
  std::printf("soak: KORVANE_SOAK_SEED=%" PRIu64 ", at most %" PRIu64 " runs in %.0f s\n", seed,
              iterations, seconds);
  RecordProperty("seed", std::to_string(seed));

  const bool verbose = EnvironmentNumber("KORVANE_SOAK_VERBOSE").value_or(0) != 0;
  const auto start = std::chrono::steady_clock::now();
  SoakTally tally;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (i > 0 && elapsed >= seconds) break;
    const Scenario scenario = PickScenario(seed + i);
    const auto run_start = std::chrono::steady_clock::now();
    const RunRecord run = RunScenario(scenario);
    const double run_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count();
    ++tally.runs;
    const std::vector<std::string> problems = Judge(scenario, run);
    if (verbose) {
      std::string faults;
      for (const Fault& fault : scenario.faults) faults += " " + fault.argument;
      std::printf("soak: seed %" PRIu64 " %s %zu bytes%s -> %d (%.1f s)\n", scenario.seed,
                  std::string(scenario.target->part).c_str(), scenario.file_bytes.size(),
                  faults.c_str(), run.korvane.exit_status, run_seconds);
    }
    if (!problems.empty()) {
      std::string report;
      for (const std::string& problem : problems) report += "  - " + problem + "\n";
      ADD_FAILURE() << "run " << i << " of the soak broke the rules:\n"
                    << report << "  " << scenario.Describe()
                    << "\n  faults that took effect:" << Notes(scenario, run) << "\n  exit status "
                    << run.korvane.exit_status << "\nkorvane output:\n"
                    << Tail(run.korvane.out, 1500) << run.korvane.err
                    << "\nkorvane-sim transcript, last lines:\n"
                    << TranscriptTail(run.results, 25) << "replay this run alone with:\n"
                    << "  KORVANE_SOAK_SEED=" << scenario.seed
                    << " KORVANE_SOAK_ITERATIONS=1 korvane_e2e_tests --gtest_filter='Soak.*'\n";
      break;
    }
    if (run.korvane.exit_status == 0) {
      ++tally.succeeded;
    } else {
      ++tally.failed_honestly;
    }
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("soak: %" PRIu64 " runs in %.1f s: %" PRIu64 " downloads complete, %" PRIu64
              " stopped with a status that names the fault\n",
              tally.runs, elapsed, tally.succeeded, tally.failed_honestly);
}

}  // namespace
}  // namespace korvane::e2e
