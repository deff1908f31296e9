#include "front/command_line.h"
#include "process/broken_pipe.h"
#include "process/standard_descriptors.h"

int main(int argc, char* argv[]) {
  korvane::EnsureStandardDescriptorsOpen();
  // A closed standard output ("| head") never stops a download.
  korvane::IgnoreBrokenPipe();
  // The one way the program ends (signals aside): every stage has put back
  // what it changed, and returning from main flushes the output.
  return korvane::KorvaneMain(argc, argv);
}
