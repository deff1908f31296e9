#include "front/terminal_parameters.h"

#include <array>

#include "front/debug_output.h"
#include "front/option_table.h"

namespace korvane {

namespace {

void ApplyLocalEcho(IspContext& context, const char*, std::string_view) {
  context.LocalEcho = 1;
  DebugPrintf(3, "Local echo in terminal mode.\n");
}

void ApplyTerminalAfterUpload(IspContext& context, const char*, std::string_view) {
  context.TerminalAfterUpload = 1;
  DebugPrintf(3, "Invoke terminal after upload.\n");
}

void ApplyTerminalOnly(IspContext& context, const char*, std::string_view) {
  context.TerminalOnly = 1;
  context.ProgramChip = 0;
  DebugPrintf(3, "Only provide terminal.\n");
}

constexpr std::array<CommandLineOption, 3> kTerminalOptions = {{
    {"-localecho", OptionMatch::Exact, ApplyLocalEcho},
    {"-term", OptionMatch::Exact, ApplyTerminalAfterUpload},
    {"-termonly", OptionMatch::Exact, ApplyTerminalOnly},
}};

}  // namespace

int CheckTerminalParameters(IspContext& context, const char* argument) {
  const CommandLineOption* option = FindOption(kTerminalOptions, argument);
  if (option == nullptr) return 0;
  ApplyOption(*option, context, argument);
  return 1;
}

}  // namespace korvane
