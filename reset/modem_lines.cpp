/*
 * Modem-line changes go through a replaceable ModemLineInterface, an ioctl setting or clearing
 * bits by default; a scoped override installs another and restores the previous one when it ends,
 * so overrides must end in reverse order.
 */
#include "reset/modem_lines.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace korvane {

namespace {

class IoctlModemLines final : public ModemLineInterface {
 public:
  int Change(int fd, ModemLineChange change, int lines) override {
    const unsigned long request = change == ModemLineChange::Set ? TIOCMBIS : TIOCMBIC;
    // 0 on success, otherwise the errno the refused ioctl left.
    return ::ioctl(fd, request, &lines) == 0 ? 0 : errno;
  }
};

IoctlModemLines ioctl_modem_lines;
ModemLineInterface* current_modem_lines = &ioctl_modem_lines;

}  // namespace

ModemLineInterface& ModemLines() { return *current_modem_lines; }

ScopedModemLinesOverride::ScopedModemLinesOverride(ModemLineInterface& replacement)
    : previous_(current_modem_lines) {
  current_modem_lines = &replacement;
}

ScopedModemLinesOverride::~ScopedModemLinesOverride() { current_modem_lines = previous_; }

}  // namespace korvane
