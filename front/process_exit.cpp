/*
 * Ends the process early after flushing both standard output streams.
 */
#include "front/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace korvane {

void ExitProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace korvane
