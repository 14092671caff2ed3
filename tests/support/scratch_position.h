// One position record with its own state stack for the in-process tests of an executable,
// which run one after another.
#pragma once

#include "board/position.h"

namespace test_support {

// The same record on every call, its stack attached at the first; the board is as the last
// user left it.
board::Position& scratch_position();

}  // namespace test_support
