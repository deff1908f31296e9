// The pseudo-terminal pair is tests/support/pty_pair.h; this path stays only
// for the target fixtures that include it by their old name.
#pragma once

#include "tests/support/pty_pair.h"
