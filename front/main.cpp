#include "front/command_line.h"
#include "process/standard_descriptors.h"

int main(int argc, char* argv[]) {
  korvane::EnsureStandardDescriptorsOpen();
  // The one way the program ends (signals aside): every stage has put back
  // what it changed, and returning from main flushes the output.
  return korvane::KorvaneMain(argc, argv);
}
