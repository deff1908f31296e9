#include "serial/access_hint.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "os/system_interface.h"

namespace korvane {

namespace {

// Serial ports belong to "dialout" on Debian and its derivatives; used when
// the owner cannot be looked up.
constexpr const char* kUsualSerialGroup = "dialout";

std::string OwningGroup(const char* path) {
  struct stat status {};
  if (System().PathStatus(path, status) != 0) {
    return kUsualSerialGroup;
  }
  return System().GroupName(status.st_gid).value_or(std::to_string(status.st_gid));
}

std::string UserName() { return System().UserName().value_or("$USER"); }

}  // namespace

std::string AccessHint(const char* what, const char* path) {
  const std::string group = OwningGroup(path);
  return std::string(what) + " belongs to group '" + group + "': join it with 'sudo usermod -aG " +
         group + " " + UserName() + "' and log in again (see PERMISSIONS in 'man korvane')\n";
}

}  // namespace korvane
