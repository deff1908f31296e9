#include "serial/port_list.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <optional>

#include "os/system_interface.h"

namespace korvane {

namespace {

// Links followed in one path at most, as the kernel's own limit.
constexpr int kMaxLinks = 40;
// Attribute files read are short; longer text is cut there.
constexpr std::size_t kMaxAttribute = 256;
// How far above a tty's device the USB device may sit (interface, then the
// device itself; a hub port or two for safety).
constexpr int kMaxUsbLevels = 4;

std::string Parent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos || slash == 0 ? std::string("/")
                                                        : std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A path inside the tree: `root` followed by `path` (absolute, as the
// running system names it).
std::string Under(std::string_view root, std::string_view path) {
  std::string full(root);
  while (!full.empty() && full.back() == '/') full.pop_back();
  return full + std::string(path);
}

// `path` (absolute, as the running system names it) with every symbolic
// link resolved inside the tree, as realpath would on a system whose root
// is `root`; nothing when a link cannot be followed.
std::optional<std::string> Resolve(SystemInterface& system, std::string_view root, std::string_view path) {
  std::vector<std::string> done;
  std::vector<std::string> pending;  // components still to walk, last first
  auto push_components = [&pending](std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t slash = std::min(text.find('/', start), text.size());
      if (slash > start) parts.emplace_back(text.substr(start, slash - start));
      start = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push_components(path);
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    std::string here;
    for (const std::string& name : done) here += "/" + name;
    here += "/" + part;
    const std::optional<std::string> target = system.LinkTarget(Under(root, here).c_str());
    if (!target) {
      done.push_back(std::move(part));
      continue;
    }
    if (++links > kMaxLinks || target->empty()) return std::nullopt;
    if (target->front() == '/') done.clear();
    push_components(*target);
  }
  std::string resolved;
  for (const std::string& name : done) resolved += "/" + name;
  return resolved.empty() ? std::string("/") : resolved;
}

// The first line of a short text file of the tree, without its line end;
// nothing when it cannot be read.
std::optional<std::string> ReadAttribute(SystemInterface& system, std::string_view root, std::string_view path) {
  const int fd = system.Open(Under(root, path).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::array<char, kMaxAttribute> buffer{};
  const ssize_t length = system.Read(fd, buffer.data(), buffer.size());
  system.Close(fd);
  if (length < 0) return std::nullopt;
  std::string text(buffer.data(), static_cast<std::size_t>(length));
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

bool IsLink(SystemInterface& system, std::string_view root, std::string_view path) {
  return system.LinkTarget(Under(root, path).c_str()).has_value();
}

// The name of the driver bound to `device` or, where that is the serial
// core's own ("port", on kernels that put a serial-base device between a
// UART and its tty), to the nearest device above it.
std::string DriverOf(SystemInterface& system, std::string_view root, std::string device) {
  for (int level = 0; level <= kMaxUsbLevels && device != "/"; ++level) {
    if (const auto driver = system.LinkTarget(Under(root, device + "/driver").c_str())) {
      std::string name = BaseName(*driver);
      if (name != "port" && name != "ctrl") return name;
    }
    device = Parent(device);
  }
  return {};
}

void FillUsb(SystemInterface& system, std::string_view root, std::string device, SerialPortEntry& entry) {
  for (int level = 0; level <= kMaxUsbLevels && device != "/"; ++level) {
    const auto vendor = ReadAttribute(system, root, device + "/idVendor");
    const auto product = ReadAttribute(system, root, device + "/idProduct");
    if (vendor && product) {
      entry.UsbId = *vendor + ":" + *product;
      entry.SerialNumber = ReadAttribute(system, root, device + "/serial").value_or("");
      const std::string maker = ReadAttribute(system, root, device + "/manufacturer").value_or("");
      const std::string name = ReadAttribute(system, root, device + "/product").value_or("");
      entry.Product = maker.empty() ? name : name.empty() ? maker : maker + " " + name;
      return;
    }
    device = Parent(device);
  }
}

// udev's links in /dev/serial/<kind> that point at `name`, by their name.
void AddStableNames(SystemInterface& system, std::string_view root, std::string_view kind, std::string_view name,
                    SerialPortEntry& entry) {
  const std::string folder = "/dev/serial/" + std::string(kind);
  std::vector<std::string> links = system.DirectoryEntries(Under(root, folder).c_str());
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    if (link == "." || link == "..") continue;
    const auto target = system.LinkTarget(Under(root, folder + "/" + link).c_str());
    if (target && BaseName(*target) == name) entry.StableNames.push_back(folder + "/" + link);
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// The processes with a descriptor open on a /dev/ name, as "comm (pid N)":
// those this user may look into (all of them for root).
std::vector<std::pair<std::string, std::string>> OpenDevices(SystemInterface& system, std::string_view root) {
  std::vector<std::pair<std::string, std::string>> found;  // device, holder
  std::vector<std::string> pids = system.DirectoryEntries(Under(root, "/proc").c_str());
  std::sort(pids.begin(), pids.end());
  for (const std::string& pid : pids) {
    if (!AllDigits(pid)) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    for (const std::string& fd : system.DirectoryEntries(Under(root, fds).c_str())) {
      const auto target = system.LinkTarget(Under(root, fds + "/" + fd).c_str());
      if (!target || target->rfind("/dev/", 0) != 0) continue;
      const std::string holder =
          ReadAttribute(system, root, "/proc/" + pid + "/comm").value_or("?") + " (pid " + pid + ")";
      if (std::find(found.begin(), found.end(), std::make_pair(*target, holder)) == found.end()) {
        found.emplace_back(*target, holder);
      }
    }
  }
  return found;
}

}  // namespace

std::vector<SerialPortEntry> ListSerialPorts(SystemInterface& system, std::string_view root) {
  std::vector<std::string> names = system.DirectoryEntries(Under(root, "/sys/class/tty").c_str());
  std::sort(names.begin(), names.end());
  std::vector<SerialPortEntry> ports;
  const auto open_devices = OpenDevices(system, root);
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    const std::string tty = "/sys/class/tty/" + name;
    if (!IsLink(system, root, tty + "/device")) continue;
    const std::optional<std::string> device = Resolve(system, root, tty + "/device");
    if (!device) continue;
    SerialPortEntry entry;
    entry.Device = "/dev/" + name;
    entry.Driver = DriverOf(system, root, *device);
    // The 8250 driver registers placeholder ports that no UART is behind.
    if (entry.Driver == "serial8250") continue;
    FillUsb(system, root, *device, entry);
    AddStableNames(system, root, "by-id", name, entry);
    AddStableNames(system, root, "by-path", name, entry);
    for (const auto& [path, holder] : open_devices) {
      if (path == entry.Device) entry.Holders.push_back(holder);
    }
    ports.push_back(std::move(entry));
  }
  return ports;
}

namespace {

std::string Summary(const SerialPortEntry& port, bool with_holders) {
  std::vector<std::string> parts;
  if (!port.Driver.empty()) parts.push_back(port.Driver);
  if (!port.UsbId.empty()) parts.push_back("USB " + port.UsbId);
  if (!port.SerialNumber.empty()) parts.push_back("serial number " + port.SerialNumber);
  if (!port.Product.empty()) parts.push_back(port.Product);
  if (with_holders) {
    for (const std::string& holder : port.Holders) parts.push_back("in use by " + holder);
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

}  // namespace

std::string PortListText(std::span<const SerialPortEntry> ports) {
  if (ports.empty()) {
    return "No serial ports found (none in /sys/class/tty with a device behind it)\n";
  }
  std::string text;
  for (const SerialPortEntry& port : ports) {
    const std::string summary = Summary(port, true);
    text += port.Device + (summary.empty() ? "" : ": " + summary) + "\n";
    for (const std::string& name : port.StableNames) text += "  " + name + "\n";
  }
  return text;
}

std::string PortCandidatesText(std::span<const SerialPortEntry> ports) {
  if (ports.empty()) {
    return "No serial port found on this machine: is the adapter plugged in? (korvane "
           "--list-ports)\n";
  }
  std::string text = "Serial ports here:";
  bool first = true;
  for (const SerialPortEntry& port : ports) {
    const std::string summary = Summary(port, false);
    text += std::string(first ? " " : ", ") + port.Device;
    if (!summary.empty()) text += " (" + summary + ")";
    first = false;
  }
  return text + "; korvane --list-ports shows their stable names\n";
}

}  // namespace korvane
