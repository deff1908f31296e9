/*
 * Picks the notice an interrupted download prints: a wipe or an image that writes sector 0 leaves
 * no valid code, and any other image leaves only its own sectors incomplete; NoteFirstErase hands
 * the choice to RememberInterruptNotice.
 */
#include "nxp/operations/first_erase.h"

#include "nxp/plan/flash_fit.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

constexpr const char* kNoValidCodeNotice =
    "Download interrupted: the part holds no valid code until the next download.\n";
constexpr const char* kSectorsIncompleteNotice =
    "Download interrupted: the image's sectors are incomplete until the next download "
    "(the other sectors are as they were).\n";

}  // namespace

void NoteFirstErase(const LpcDownload& download) {
  RememberInterruptNotice(
      download.Options.WipeDevice ||
              WritesSectorZero(download.Target, download.Part, download.RamResident)
          ? kNoValidCodeNotice
          : kSectorsIncompleteNotice);
}

}  // namespace korvane
