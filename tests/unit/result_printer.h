// Results as test failures show them: the reason, the step and the code.
#pragma once

#include <ostream>

#include "base/result.h"

namespace korvane {

inline void PrintTo(const Result& result, std::ostream* out) {
  *out << "Result{reason " << static_cast<int>(result.Why()) << ", step "
       << static_cast<int>(result.At()) << ", code " << result.Code() << ", exit status "
       << result.ExitStatus() << "}";
}

}  // namespace korvane
