#include "sim/option_checks.h"

#include <algorithm>
#include <array>
#include <span>

namespace korvane::sim {
namespace {

// The commands of the LPC boot ROM's ISP command set: unlock, echo, baud
// rate, boot code version, part ID, serial number, prepare, erase, blank
// check, write to RAM, read memory, copy, compare, set boot bank, go.
constexpr std::string_view kLpcCommands = "UABKJNPEIWRCMSG";

// Tags of the LPC boot ROM's answers besides the command letters.
constexpr std::array<std::string_view, 6> kLpcTags = {"*",       "?",    "confirm",
                                                      "crystal", "data", "checksum"};
// The ADuC70xx loader: "id" answers the sync byte, "?" a packet too short to
// be one, and every packet is answered under its command letter (erase,
// write, verify, protect, run).
constexpr std::array<std::string_view, 3> kAducTags = {"*", "?", "id"};
constexpr std::string_view kAducCommands = "EWVPR";

static_assert(kLpcCommands.size() == 15, "one letter per ISP command");
static_assert(kAducCommands.size() == 5, "one letter per loader packet command");

enum class Loader { kLpc, kAduc };

// Options whose fault exists in one family only.
struct FamilyOption {
  std::string_view name;
  Loader family;
};
constexpr std::array<FamilyOption, 16> kFamilyOptions = {{
    {"--fail", Loader::kLpc},
    {"--corrupt-echo", Loader::kLpc},
    {"--resend", Loader::kLpc},
    {"--corrupt-line", Loader::kLpc},
    {"--rx-fifo", Loader::kLpc},
    {"--line-time", Loader::kLpc},
    {"--xoff-at", Loader::kLpc},
    {"--corrupt-read", Loader::kLpc},
    {"--crp", Loader::kLpc},
    {"--read-ack-echo", Loader::kLpc},
    {"--blank-check-zero", Loader::kLpc},
    {"--read-at-zero", Loader::kLpc},
    {"--go-below-overlay", Loader::kLpc},
    {"--isp-erratum", Loader::kLpc},
    {"--nak-first", Loader::kAduc},
    {"--nak-every", Loader::kAduc},
}};

std::string Spelled(const GivenOption& option) { return option.name + "=" + option.value; }

std::span<const std::string_view> TagsOf(bool lpc) {
  if (lpc) return kLpcTags;
  return kAducTags;
}

std::string TagList(bool lpc) {
  std::string list;
  for (std::string_view tag : TagsOf(lpc)) list.append(tag).append(", ");
  list += "a command letter of ";
  list += lpc ? kLpcCommands : kAducCommands;
  return list;
}

}  // namespace

bool IsAnswerTag(bool lpc, std::string_view tag) {
  const auto tags = TagsOf(lpc);
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
  const std::string_view commands = lpc ? kLpcCommands : kAducCommands;
  return tag.size() == 1 && commands.find(tag[0]) != std::string_view::npos;
}

std::vector<std::string> AnswerTagsOf(bool lpc) {
  std::vector<std::string> tags;
  for (std::string_view tag : TagsOf(lpc)) {
    if (tag != "*") tags.emplace_back(tag);
  }
  for (char letter : lpc ? kLpcCommands : kAducCommands) tags.emplace_back(1, letter);
  return tags;
}

std::optional<std::string> FaultThatDoesNotApply(const std::optional<LpcPart>& lpc_part,
                                                 std::span<const GivenOption> given_options) {
  const bool lpc = lpc_part.has_value();
  const Loader family = lpc ? Loader::kLpc : Loader::kAduc;
  const std::string target = lpc ? "an LPC part" : "an ADuC70xx";
  for (const GivenOption& given : given_options) {
    for (const FamilyOption& only : kFamilyOptions) {
      if (given.name == only.name && only.family != family) {
        return Spelled(given) + " does not apply to " + target + " (" +
               (only.family == Loader::kLpc ? "LPC boot ROMs" : "ADuC70xx loaders") + " only)";
      }
    }
    // LPC8xx parts take the data of W and R raw, without checksummed lines.
    const bool raw_data = lpc && !TraitsOf(lpc_part->family).uu_encoded;
    const bool checksum_tag =
        given.name == "--high-bytes" && given.value.substr(0, given.value.find(':')) == "checksum";
    if (raw_data && (given.name == "--resend" || given.name == "--corrupt-line" ||
                     given.name == "--corrupt-read" || given.name == "--read-ack-echo" ||
                     checksum_tag)) {
      return Spelled(given) + " does not apply to " + DisplayName(*lpc_part) +
             " (its data travels raw, without block checksums)";
    }
    // The boot ROM lies over the bottom of the flash only where the flash
    // starts at address 0 (not on LPC18xx/43xx, nor without flash).
    const bool boot_rom_over_flash = lpc && TraitsOf(lpc_part->family).boot_rom_overlay != 0 &&
                                     GeometryOf(*lpc_part).bank_count != 0;
    if (lpc && !boot_rom_over_flash &&
        (given.name == "--blank-check-zero" || given.name == "--read-at-zero" ||
         given.name == "--go-below-overlay")) {
      return Spelled(given) + " does not apply to " + DisplayName(*lpc_part) +
             " (no boot ROM lies over flash at address 0)";
    }
    if (lpc && given.name == "--isp-erratum" &&
        !(lpc_part->family == Family::kLpc17xx &&
          (lpc_part->product.starts_with("177") || lpc_part->product.starts_with("178")))) {
      return Spelled(given) + " does not apply to " + DisplayName(*lpc_part) +
             " (erratum ISP.1 is LPC177x/8x's)";
    }
    if (lpc && given.name == "--go-below-overlay" && TraitsOf(lpc_part->family).arm_mode_allowed) {
      return Spelled(given) + " does not apply to " + DisplayName(*lpc_part) +
             " (its go command starts code at any word)";
    }
    if (given.name == "--fail" && kLpcCommands.find(given.value[0]) == std::string_view::npos) {
      return Spelled(given) + ": " + given.value[0] + " is no LPC ISP command (" +
             std::string(kLpcCommands) + ")";
    }
    if (given.name == "--high-bytes") {
      const std::string tag = given.value.substr(0, given.value.find(':'));
      if (!IsAnswerTag(lpc, tag)) {
        return Spelled(given) + ": no answer of " + target + " is tagged \"" + tag +
               "\" (tags: " + TagList(lpc) + ")";
      }
    }
  }
  return std::nullopt;
}

}  // namespace korvane::sim
