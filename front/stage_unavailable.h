#pragma once

namespace korvane {

// Reports that a stage is not part of this build and ends the process.
[[noreturn]] void StageUnavailable(const char* stage);

}  // namespace korvane
