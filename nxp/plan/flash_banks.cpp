#include "nxp/plan/flash_banks.h"

#include <numeric>

#include "nxp/plan/sector_plan.h"

namespace korvane {

namespace {

// UM10430/UM10503 memory maps: bank A and bank B of the two-bank parts. The
// others have their flash at 0.
constexpr std::uint64_t kBankABase = 0x1A000000;
constexpr std::uint64_t kBankBBase = 0x1B000000;

}  // namespace

FlashRange UsableFlashOf(const LpcPartEntry& part) {
  const std::uint64_t base = NamesFlashBank(part.Variant) ? kBankABase : 0;
  const auto sizes = part.SectorSizes.first(UsableSectorCount(part));
  return {base, base + std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0})};
}

std::vector<FlashBank> FlashBanksOf(const LpcPartEntry& part) {
  const FlashRange bank_a = UsableFlashOf(part);
  const std::uint64_t size = bank_a.End - bank_a.Base;
  if (size == 0) {
    return {};
  }
  std::vector<FlashBank> banks = {{0, 'A', bank_a.Base, size}};
  // A part with twice the bank's flash has the second bank.
  if (NamesFlashBank(part.Variant) && std::uint64_t{part.FlashKiB} * 1024 >= 2 * size) {
    banks.push_back({1, 'B', kBankBBase, size});
  }
  return banks;
}

std::uint64_t SectorAddress(const LpcPartEntry& part, const FlashBank& bank, std::uint32_t sector) {
  const auto sizes = part.SectorSizes.first(sector);
  return bank.Base + std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
}

}  // namespace korvane
