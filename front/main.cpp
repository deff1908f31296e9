#include "front/command_line.h"

int main(int argc, char* argv[]) { return korvane::KorvaneMain(argc, argv); }
