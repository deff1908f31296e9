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

std::string OwningGroup(SystemInterface& system, const char* path) {
  struct stat status {};
  if (system.PathStatus(path, status) != 0) {
    return kUsualSerialGroup;
  }
  return system.GroupName(status.st_gid).value_or(std::to_string(status.st_gid));
}

std::string UserName(SystemInterface& system) { return system.UserName().value_or("$USER"); }

}  // namespace

std::string AccessHint(SystemInterface& system, const char* what, const char* path) {
  const std::string group = OwningGroup(system, path);
  return std::string(what) + " belongs to group '" + group + "': join it with 'sudo usermod -aG " +
         group + " " + UserName(system) + "' and log in again (see PERMISSIONS in 'man korvane')\n";
}

}  // namespace korvane
