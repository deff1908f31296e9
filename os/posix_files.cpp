// Descriptors, files and the user database, as the system gives them.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix_system.h"

namespace korvane {

namespace {

// Turns a call's result into 0 on success or the errno value on failure; it must run straight
// after the call, before anything else can change errno.
int ErrorOf(int result) { return result == 0 ? 0 : errno; }

}  // namespace

// Open, Read, Write and DuplicateAbove pass on the system's own result, -1 on failure, unlike the
// wrappers that return an errno value.
int PosixSystem::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int PosixSystem::Close(int fd) { return ErrorOf(::close(fd)); }

ssize_t PosixSystem::Read(int fd, void* buffer, std::size_t count) {
  return ::read(fd, buffer, count);
}

ssize_t PosixSystem::Write(int fd, const void* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

int PosixSystem::DuplicateAbove(int fd, int lowest) { return ::fcntl(fd, F_DUPFD, lowest); }

int PosixSystem::SetNonBlocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes and the other status flags
  // stay as they were.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    return errno;
  }
  return ErrorOf(::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

bool PosixSystem::IsTerminal(int fd) { return ::isatty(fd) == 1; }

int PosixSystem::FileStatus(int fd, struct stat& status) { return ErrorOf(::fstat(fd, &status)); }

int PosixSystem::PathStatus(const char* path, struct stat& status) {
  return ErrorOf(::stat(path, &status));
}

int PosixSystem::Truncate(int fd, off_t length) { return ErrorOf(::ftruncate(fd, length)); }

int PosixSystem::Sync(int fd) { return ErrorOf(::fsync(fd)); }

int PosixSystem::Unlink(const char* path) { return ErrorOf(::unlink(path)); }

int PosixSystem::Lock(int fd, int operation) { return ErrorOf(::flock(fd, operation)); }

std::vector<std::string> PosixSystem::DirectoryEntries(const char* path) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, the same as an empty directory; the
  // names include whatever readdir reports, "." and ".." among them.
  if (DIR* directory = ::opendir(path)) {
    while (const dirent* entry = ::readdir(directory)) {
      names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
  }
  return names;
}

std::optional<std::string> PosixSystem::LinkTarget(const char* path) {
  std::string target(256, '\0');
  for (;;) {
    // readlink neither terminates the name nor reports truncation, so a result that fills the
    // buffer may be cut off: the buffer doubles from 256 up to 65536 bytes and the call repeats,
    // failing beyond that.
    const ssize_t length = ::readlink(path, target.data(), target.size());
    if (length < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    if (target.size() >= 65536) {
      return std::nullopt;
    }
    target.resize(target.size() * 2);
  }
}

std::optional<std::string> PosixSystem::GroupName(gid_t gid) {
  // getgrgid returns a pointer into storage the next lookup may overwrite, so the name is copied
  // into a string at once.
  if (const group* entry = ::getgrgid(gid); entry != nullptr && entry->gr_name) {
    return entry->gr_name;
  }
  return std::nullopt;
}

std::optional<std::string> PosixSystem::UserName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name) {
    return entry->pw_name;
  }
  return std::nullopt;
}

}  // namespace korvane
