// The files -readback writes. Each is created before the port is opened,
// never over an existing file and never through a symbolic link, so that a
// name that cannot be written ends the run before anything is read; a file
// that was created but never written (the read failed, or a signal ended
// the run) is removed again.
// The format follows the name: ".hex" (any letter case) is Intel HEX with
// an end-of-file record, anything else raw binary.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/flash_contents.h"
#include "os/unique_fd.h"

namespace korvane {

class ReadBackFiles {
 public:
  // What the files say (written, or why not) goes to `out`.
  ReadBackFiles(Output& out, SystemInterface& system) : out_(out), system_(system) {}
  ~ReadBackFiles();
  ReadBackFiles(const ReadBackFiles&) = delete;
  ReadBackFiles& operator=(const ReadBackFiles&) = delete;

  // Creates every file named; status 1 after a message when one exists or
  // cannot be created.
  Result Create(std::span<const InputFile> files);

  // Says what the files hold where the flash could not be read, writes
  // them, and keeps them. Status 55 when one cannot be written.
  Result Write(const FlashContents& contents);

 private:
  struct File {
    std::string Name;
    const char* Path;  // the command line's own text, which the signal handler may remove
    UniqueFd Descriptor;
    bool Hex = false;
    bool Written = false;
  };
  Output& out_;
  SystemInterface& system_;
  std::vector<File> files_;
};

}  // namespace korvane
