#include "search/parallel.h"

namespace search {

std::atomic<int> idle_threads{0};

bool split_node(board::Position&, MovePicker&, int, int, int, SplitKind, int&) { return false; }

}  // namespace search
