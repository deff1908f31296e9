// Files the program writes in the working directory (the image dump, the
// terminal log). The program often runs as root for the GPIO files, so a
// name there is never followed through a symbolic link, and only a regular
// file is written: anyone who can write the directory could otherwise point
// the name at any file of the system.
#pragma once

#include "base/debug_output.h"
#include "os/unique_fd.h"

namespace korvane {

// Opens `name` for writing, created with mode 0666 before the umask, and
// empties it; never through a symbolic link, never anything but a regular
// file. On refusal prints a level-1 warning naming the reason and returns
// a closed descriptor: the run goes on without the file.
UniqueFd OpenRegularOutputFile(Output& out, SystemInterface& system, const char* name);

}  // namespace korvane
