// The user stops the NXP synchronisation with Escape: while it is watched the
// console reads single keys (its signal keys still interrupt the program),
// and any other key is swallowed.
#pragma once

#include <optional>

#include "base/abort_check.h"
#include "console/keyboard.h"

namespace korvane {

class EscapeOnConsole final : public AbortCheck {
 public:
  void BeginWatch() override;
  bool Requested() override;
  void EndWatch() override;

 private:
  std::optional<SingleKeyConsole> console_;
};

}  // namespace korvane
