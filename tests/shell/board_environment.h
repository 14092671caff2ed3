// In-process tests of the shell need the board tables and a scratch position.
#pragma once

#include "board/position.h"

namespace test {

// A position with its own state stack, set to the start position; shared by the tests of
// one executable, which run one after another.
board::Position& scratch_position();

}  // namespace test
