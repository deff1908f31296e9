// The child-process runner is tests/support/child_process.h; this path stays
// only for the NXP download tests that include it by their old name.
#pragma once

#include "tests/support/child_process.h"
