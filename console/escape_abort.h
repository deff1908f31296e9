// The user stops the NXP synchronisation with Escape: while it is watched the
// console reads single keys (its signal keys still interrupt the program),
// and any other key is swallowed.
#pragma once

#include <optional>

#include "base/abort_check.h"
#include "console/keyboard.h"

namespace korvane {

class SystemInterface;

class EscapeOnConsole final : public AbortCheck {
 public:
  explicit EscapeOnConsole(SystemInterface& system) : system_(system) {}

  void BeginWatch() override;
  bool Requested() override;
  void EndWatch() override;

 private:
  SystemInterface& system_;
  std::optional<SingleKeyConsole> console_;
};

}  // namespace korvane
