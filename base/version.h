// The program's version, from the build (the project's version in CMake).
#pragma once

#ifndef KORVANE_VERSION_TEXT
#error "KORVANE_VERSION_TEXT must come from the build"
#endif

namespace korvane {

inline constexpr const char* kVersionText = KORVANE_VERSION_TEXT;

}  // namespace korvane
