/*
 * Creates the read-back files before anything is read and fills them once the flash contents are
 * known. Create opens each named file exclusively and registers its path with
 * RememberFileToRemove. Write reports the span the boot ROM hid, then writes Intel HEX text or raw
 * bytes to each file, syncs it and unregisters it. The destructor deletes every file that was
 * opened but not written. Create must run before Write, and files_ is the state the three share.
 */
#include "image/readback_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/debug_output.h"
#include "base/failure_report.h"
#include "image/intel_hex_writer.h"
#include "os/system_interface.h"
#include "os/write_all.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

// ASCII case folding only: a locale must not change which format a name asks for.
bool NamesHexFile(std::string_view name) {
  constexpr std::string_view kSuffix = ".hex";
  // A name of exactly ".hex" is too short to count and gives raw binary. For "a.HEX", the end
  // ".HEX" folds to ".hex" and matches.
  if (name.size() <= kSuffix.size()) return false;
  const std::string_view end = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    const char c = end[i];
    const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (folded != kSuffix[i]) return false;
  }
  return true;
}

// Says at level 1 which bytes from the flash base could not be read, when
// any could not. Nothing is said otherwise.
void ReportUnreadBytes(Output& out, const FlashContents& contents, const char* what_the_file_holds) {
  if (contents.UnreadBytes == 0) {
    return;
  }
  // The range is inclusive: an Address of 0 with 64 unread bytes prints 0x00000000..0x0000003F.
  out.Printf(1,
              "Not read: 0x%08lX..0x%08lX (%lu bytes), where the boot ROM lies over the flash "
              "in ISP mode; %s\n",
              static_cast<unsigned long>(contents.Address),
              static_cast<unsigned long>(contents.Address + contents.UnreadBytes - 1),
              static_cast<unsigned long>(contents.UnreadBytes), what_the_file_holds);
}

}  // namespace

// Reset closes the descriptor before the file is unlinked by name, and written files are kept.
// Every path is unregistered, written or not, so none stays registered after this object is gone.
ReadBackFiles::~ReadBackFiles() {
  for (File& file : files_) {
    if (file.Descriptor.IsOpen() && !file.Written) {
      file.Descriptor.Reset();
      system_.Unlink(file.Name.c_str());
    }
    ForgetFileToRemove(file.Path);
  }
}

Result ReadBackFiles::Create(std::span<const InputFile> files) {
  for (const InputFile& named : files) {
    // O_EXCL makes an existing name fail with EEXIST, and O_NOFOLLOW refuses a symbolic link.
    const int fd =
        system_.Open(named.FileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      // errno is saved at once because the reporting calls below may change it.
      const int error = errno;
      const Result refused = Result::Failure(Reason::InvalidCommandLine);
      if (error == EEXIST) {
        return ReportFailure(out_, refused,
                             "Read-back file %s exists: korvane does not overwrite it (remove it "
                             "or name another file).\n",
                             named.FileName);
      }
      return ReportFailure(out_, refused, "Can't create read-back file %s: %s\n", named.FileName,
                           std::strerror(error));
    }
    // Files created before a later name fails stay in files_, so the destructor removes them.
    files_.push_back(File{named.FileName, named.FileName, UniqueFd(system_, fd),
                          NamesHexFile(named.FileName), false});
    // A path is registered only once its file exists, so a name that failed is never deleted.
    RememberFileToRemove(named.FileName);
  }
  return Result::Success();
}

Result ReadBackFiles::Write(const FlashContents& contents) {
  // For example, "a.bin holds 0xFF there, b.hex has no data there."
  std::string holds;
  for (const File& file : files_) {
    holds += holds.empty() ? "" : ", ";
    holds += file.Name + (file.Hex ? " has no data there" : " holds 0xFF there");
  }
  holds += ".";
  ReportUnreadBytes(out_, contents, holds.c_str());

  // The unread prefix gets no HEX records: the text starts at Address + UnreadBytes. The raw file
  // still receives all of contents.Bytes, prefix included.
  const auto read =
      std::span(contents.Bytes).subspan(static_cast<std::size_t>(contents.UnreadBytes));
  const std::string hex = IntelHexText(contents.Address + contents.UnreadBytes, read);
  for (File& file : files_) {
    const auto bytes = file.Hex ? std::as_bytes(std::span(hex.data(), hex.size()))
                                : std::as_bytes(std::span(contents.Bytes));
    // WriteAll returns an error number, 0 on success, and Sync runs only after a complete write.
    int error = WriteAll(system_, file.Descriptor.Get(), bytes);
    if (error == 0) {
      error = system_.Sync(file.Descriptor.Get());
    }
    if (error != 0) {
      out_.Printf(1, "Can't write read-back file %s: %s\n", file.Name.c_str(),
                  std::strerror(error));
      // Files already written are kept; this one and any later ones stay unwritten, so the
      // destructor removes them.
      return Result::Failure(Reason::ReadBackFile);
    }
    file.Written = true;
    ForgetFileToRemove(file.Path);
    file.Descriptor.Reset();
    out_.Printf(2, "Flash 0x%08lX..0x%08lX written to %s (%s).\n",
                static_cast<unsigned long>(contents.Address),
                static_cast<unsigned long>(contents.Address + contents.Bytes.size() - 1),
                file.Name.c_str(), file.Hex ? "Intel HEX" : "raw binary");
  }
  return Result::Success();
}

}  // namespace korvane
