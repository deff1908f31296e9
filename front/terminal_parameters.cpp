/*
 * Keeps the three terminal options in one table of name, match rule and handler; each handler sets
 * a field in RunOptions and echoes at level 3. CheckTerminalParameters finds the argument in that
 * table and hands the option to ApplyOption. TerminalParameterOptions exposes the same table.
 */
#include "front/terminal_parameters.h"

#include <array>

#include "base/debug_output.h"
#include "front/option_table.h"

namespace korvane {

namespace {

// The handlers ignore the argument and value parameters, and each reports success.
bool ApplyLocalEcho(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Terminal.LocalEcho = true;
  out.Printf(3, "Local echo in terminal mode.\n");
  return true;
}

bool ApplyTerminalAfterUpload(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Terminal.TerminalAfterUpload = true;
  out.Printf(3, "Invoke terminal after upload.\n");
  return true;
}

bool ApplyTerminalOnly(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Terminal.TerminalOnly = true;
  // Also clears ProgramChip, which the other two handlers leave as it is.
  options.ProgramChip = false;
  out.Printf(3, "Only provide terminal.\n");
  return true;
}

constexpr std::array<CommandLineOption, 3> kTerminalOptions = {{
    {"-localecho", OptionMatch::Exact, ApplyLocalEcho},
    {"-term", OptionMatch::Exact, ApplyTerminalAfterUpload},
    {"-termonly", OptionMatch::Exact, ApplyTerminalOnly},
}};

}  // namespace

std::span<const CommandLineOption> TerminalParameterOptions() { return kTerminalOptions; }

bool CheckTerminalParameters(Output& out, RunOptions& options, const char* argument) {
  const CommandLineOption* option = FindOption(kTerminalOptions, argument);
  if (option == nullptr) return false;
  // ApplyOption's result is not consulted; finding the option is enough to return true.
  ApplyOption(out, *option, options, argument);
  return true;
}

}  // namespace korvane
