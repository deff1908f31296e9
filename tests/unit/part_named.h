// A row of korvane's part table by its product name ("1768", "4337"), for
// tests that plan for a named part.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "nxp/plan/lpc_part_table.h"

namespace korvane::testing {

inline const LpcPartEntry& PartNamed(const char* product) {
  for (const LpcPartEntry& part : LpcPartTable) {
    if (part.Product != nullptr && std::strcmp(part.Product, product) == 0) return part;
  }
  ADD_FAILURE() << "no part " << product;
  return LpcPartTable[0];
}

}  // namespace korvane::testing
