#include "front/command_line.h"
#include "serial/standard_descriptors.h"

int main(int argc, char* argv[]) {
  korvane::EnsureStandardDescriptorsOpen();
  return korvane::KorvaneMain(argc, argv);
}
