// GPIO character device: the chip is opened, asked for its name, label and
// line count (GPIO_GET_CHIPINFO_IOCTL), and both lines are requested in one
// request (GPIO_V2_GET_LINE_IOCTL), so that either both are ours or nothing
// has been driven. Levels go out with GPIO_V2_LINE_SET_VALUES_IOCTL on the
// request's descriptor; bit i of a value mask is the i-th requested offset.
#include "reset/gpio_chip_lines.h"

#include <fcntl.h>
#include <linux/gpio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "serial/access_hint.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

constexpr char kConsumer[] = "korvane";
static_assert(sizeof kConsumer <= GPIO_MAX_NAME_SIZE);

// Offsets in the request: boot-loader enable first, as the sysfs lines are
// opened, then reset.
constexpr unsigned kBootEnableIndex = 0;
constexpr unsigned kResetIndex = 1;
constexpr unsigned kLineCount = 2;
static_assert(kLineCount <= GPIO_V2_LINES_MAX);

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct OpenChip {
  UniqueFd fd;
  std::string path;
  gpiochip_info info{};
};

// Opens `path` and reads its chip information; the error number on failure
// (ENOTTY: not a GPIO chip).
int OpenChipAt(SystemInterface& system, const std::string& path, OpenChip& chip) {
  chip.fd = UniqueFd(system, system.Open(path.c_str(), O_RDWR | O_CLOEXEC, 0));
  if (!chip.fd.IsOpen()) {
    return errno;
  }
  chip.path = path;
  return system.GpioIoctl(chip.fd.Get(), GPIO_GET_CHIPINFO_IOCTL, &chip.info);
}

void ReportChipError(SystemInterface& system, const std::string& path, int error) {
  std::fprintf(stderr, "ERROR: GPIO chip %s: %s\n", path.c_str(),
               error == ENOTTY ? "not a GPIO character device" : std::strerror(error));
  if (error == EACCES) {
    std::fputs(AccessHint(system, ("GPIO chip " + path).c_str(), path.c_str()).c_str(), stderr);
  }
}

// The character devices of every GPIO chip, in the order of their numbers.
std::vector<std::string> ChipDevices(SystemInterface& system) {
  std::vector<std::pair<long, std::string>> found;
  for (const std::string& entry : system.DirectoryEntries("/dev")) {
    const std::string_view name = entry;
    constexpr std::string_view kPrefix = "gpiochip";
    if (name.substr(0, kPrefix.size()) == kPrefix && AllDigits(name.substr(kPrefix.size()))) {
      found.emplace_back(std::strtol(entry.c_str() + kPrefix.size(), nullptr, 10), "/dev/" + entry);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

// The chip `chip` names, open, or nothing after a message.
std::optional<OpenChip> FindChip(SystemInterface& system, std::string_view chip) {
  OpenChip open;
  if (AllDigits(chip) || chip.front() == '/') {
    const std::string path =
        chip.front() == '/' ? std::string(chip) : "/dev/gpiochip" + std::string(chip);
    if (const int error = OpenChipAt(system, path, open); error != 0) {
      ReportChipError(system, path, error);
      return std::nullopt;
    }
    return open;
  }
  const std::vector<std::string> devices = ChipDevices(system);
  for (const std::string& path : devices) {
    if (OpenChipAt(system, path, open) == 0 &&
        std::string_view(open.info.label, strnlen(open.info.label, sizeof open.info.label)) ==
            chip) {
      return open;
    }
  }
  std::fprintf(stderr, "ERROR: no GPIO chip is labelled \"%.*s\" (%zu GPIO chips in /dev)\n",
               static_cast<int>(chip.size()), chip.data(), devices.size());
  return std::nullopt;
}

}  // namespace

GpioChipLines::GpioChipLines(SystemInterface& system, UniqueFd request, std::string_view chip_path)
    : system_(&system), request_(std::move(request)), chip_path_(chip_path) {}

GpioChipLines::Requested GpioChipLines::Request(SystemInterface& system, const char* chip,
                                                int reset, int boot_enable) {
  Requested outcome;
  std::optional<OpenChip> open = FindChip(system, chip);
  if (!open) {
    outcome.Outcome = Result::Failure(Reason::GpioChipUnavailable);
    return outcome;
  }
  const std::string_view label(open->info.label,
                               strnlen(open->info.label, sizeof open->info.label));
  for (const int offset : {reset, boot_enable}) {
    if (offset < 0 || static_cast<unsigned>(offset) >= open->info.lines) {
      std::fprintf(stderr, "ERROR: GPIO chip %s (%.*s) has lines 0 to %u: there is no line %d\n",
                   open->path.c_str(), static_cast<int>(label.size()), label.data(),
                   open->info.lines == 0 ? 0U : open->info.lines - 1, offset);
      outcome.Outcome = Result::Failure(Reason::GpioLinesRefused);
      return outcome;
    }
  }

  gpio_v2_line_request request{};
  request.offsets[kBootEnableIndex] = static_cast<__u32>(boot_enable);
  request.offsets[kResetIndex] = static_cast<__u32>(reset);
  request.num_lines = kLineCount;
  std::memcpy(request.consumer, kConsumer, sizeof kConsumer);
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  // Both start released (high), the level between reset sequences.
  request.config.num_attrs = 1;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  request.config.attrs[0].attr.values = (1U << kLineCount) - 1;
  request.config.attrs[0].mask = (1U << kLineCount) - 1;
  request.fd = -1;
  if (const int error = system.GpioIoctl(open->fd.Get(), GPIO_V2_GET_LINE_IOCTL, &request);
      error != 0) {
    std::fprintf(
        stderr, "ERROR: GPIO chip %s (%.*s) refused lines %d and %d as outputs: %s\n",
        open->path.c_str(), static_cast<int>(label.size()), label.data(), reset, boot_enable,
        error == EBUSY ? "a line is in use by another program or driver" : std::strerror(error));
    outcome.Outcome = Result::Failure(Reason::GpioLinesRefused);
    return outcome;
  }
  outcome.Lines.emplace(GpioChipLines(system, UniqueFd(system, request.fd), open->path));
  return outcome;
}

bool GpioChipLines::Set(ChipLine line, bool high) {
  const unsigned index = line == ChipLine::BootEnable ? kBootEnableIndex : kResetIndex;
  gpio_v2_line_values values{};
  values.mask = 1ULL << index;
  values.bits = high ? values.mask : 0;
  if (const int error = system_->GpioIoctl(request_.Get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
      error != 0) {
    std::fprintf(stderr, "ERROR: GPIO chip %s: setting a line failed: %s\n", chip_path_.c_str(),
                 std::strerror(error));
    return false;
  }
  return true;
}

}  // namespace korvane
