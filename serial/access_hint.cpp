#include "serial/access_hint.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>


namespace korvane {

namespace {

// Serial ports belong to "dialout" on Debian and its derivatives; used when
// the owner cannot be looked up.
constexpr const char* kUsualSerialGroup = "dialout";

std::string OwningGroup(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0) {
    return kUsualSerialGroup;
  }
  if (const group* entry = ::getgrgid(status.st_gid); entry != nullptr && entry->gr_name) {
    return entry->gr_name;
  }
  return std::to_string(status.st_gid);
}

std::string UserName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name) {
    return entry->pw_name;
  }
  return "$USER";
}

}  // namespace

std::string AccessHint(const char* what, const char* path) {
  const std::string group = OwningGroup(path);
  return std::string(what) + " belongs to group '" + group + "': join it with 'sudo usermod -aG " +
         group + " " + UserName() + "' and log in again (see PERMISSIONS in 'man korvane')\n";
}

}  // namespace korvane
