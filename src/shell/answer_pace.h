// A reduced level's pace: on a long clock its answer waits for the floor its limits give
// (search::PlayingLevel::answer_floor_us), so that it never replies at once as no person
// would.  The move is settled before the wait, which changes nothing but the time.
#pragma once

#include "search/search_control.h"

namespace shell {

// Called with the search's limits once its move is settled and before bestmove is written:
// waits until the floor has passed since the search's start, serving commands meanwhile;
// stop (or ucinewgame, or quit) ends the wait at once.
void keep_answer_pace(const search::SearchLimits& limits);

}  // namespace shell
