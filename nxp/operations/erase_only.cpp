/*
 * Erases every flash bank whole, then confirms each planned sector blank. EraseWholeFlash hands
 * each bank to EraseBank, which prepares and then erases sectors 0 to last, records the count and
 * shares one interrupt notice across banks. The blank checks leave a code-read-protection refusal
 * to this file, which then takes the erase as done.
 */
#include "nxp/operations/erase_only.h"

#include <optional>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/operations/blank_check.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/sector_plan.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

constexpr const char* kEraseInterruptedNotice =
    "Erase interrupted: the part holds no valid code until the next download.\n";

Result EraseBank(IspLink& link, const LpcPartEntry& part, const FlashBank& bank, std::uint32_t last,
                 std::optional<InterruptNotice>& notice, RunFacts& facts) {
  Output& out = link.Port.Out();
  LpcAnswerBuffer& answer = link.Answer;
  out.Printf(2, "Erasing bank %c, sectors 0 to %u: ", bank.Letter, last);
  // The prepare covers sectors 0 to last of this bank; a refusal returns before the notice is
  // taken.
  if (!SendAndVerify(link, SectorCommand('P', part, 0, last, bank).c_str())) {
    out.Printf(1, "Wrong answer on Prepare-Command\n");
    return Result::Refused(Step::Prepare, GetAndReportErrorNumber(out, answer.data()));
  }
  // Taken after the prepare is acknowledged and before the erase, and only by the first bank that
  // reaches it.
  if (!notice) {
    notice.emplace(kEraseInterruptedNotice);
  }
  if (!SendAndVerify(link, SectorCommand('E', part, 0, last, bank).c_str())) {
    out.Printf(1, "Wrong answer on Erase-Command\n");
    return Result::Refused(Step::Erase, GetAndReportErrorNumber(out, answer.data()));
  }
  // Sectors 0 to last: last 15 records 16.
  facts.NoteSectorsErased(last + 1);
  out.Printf(2, "OK\n");
  return Result::Success();
}

}  // namespace

Result EraseWholeFlash(IspLink& link, const LpcPartEntry& part, const SectorsPlan& plan,
                       RunFacts& facts) {
  Output& out = link.Port.Out();
  const std::uint32_t sectors = plan.SectorsPerBank;
  // Held from the first erase to the end of the blank checks.
  std::optional<InterruptNotice> notice;
  for (const FlashBank& bank : plan.Banks) {
    // Banks go in plan order; a refusal stops before later banks and before any blank check.
    if (const Result result = EraseBank(link, part, bank, sectors - 1, notice, facts);
        result.Failed()) {
      return result;
    }
  }
  std::uint32_t total = 0;
  for (const SectorCheck& check : plan.Checks) {
    const FlashBank& bank = plan.Banks[check.Bank];
    SectorBlankness blankness;
    const Result result = CheckSectorBlank(link, part, bank, check, blankness,
                                           ReadProtectionRefusal::LeaveToCaller);
    // Only this exact refusal is taken as success; the message counts sectors per bank times
    // banks, so 16 per bank over 2 banks says 32.
    if (result == Result::Refused(Step::BlankCheck, kCodeReadProtectionEnabled)) {
      // The protection was read at reset and holds until the next one,
      // erased flash or not: the boot ROM's word on the erase stands.
      out.Printf(1,
                  "Flash erased: all %u sectors; under code read protection the boot ROM "
                  "refuses blank checks until the part is reset, so none was checked.\n",
                  sectors * static_cast<std::uint32_t>(plan.Banks.size()));
      return Result::Success();
    }
    if (result.Failed()) {
      return result;
    }
    // The first sector found programmed fails the whole operation; later sectors go unchecked.
    if (!blankness.Blank) {
      out.Printf(1, "%s is not blank after the erase: offset 0x%08lX holds 0x%08lX\n",
                  SectorName(part, bank, check.Sector).c_str(),
                  static_cast<unsigned long>(blankness.Offset),
                  static_cast<unsigned long>(blankness.Word));
      return Result::Failure(Reason::EraseNotBlank);
    }
    ++total;
  }
  out.Printf(1, "Flash erased: all %u sectors blank.\n", total);
  return Result::Success();
}

}  // namespace korvane
