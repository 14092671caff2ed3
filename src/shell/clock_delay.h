// The time a move costs on the front end's clock beyond what the engine measures itself: the
// front end's go reaching the engine, the bestmove line reaching the front end, and the
// search's own lateness past its hard limit.  On an idle machine that is a millisecond or
// two; on a loaded one, where the engine and the front end each wait for a processor, it
// grew to tens of milliseconds, enough to lose a short game on time.  Move Overhead lets the
// user state it; the front end also reports it, after the fact: the clock it sends for the
// engine's next move is the one before, plus the increment, minus what the move really cost.
// Main thread only.
#pragma once

#include <cstdint>

namespace shell {

// A search on the engine's own clock starts: the root's key and the clock as given.  Any
// other search (analysis, pondering, a fixed time) calls forget_clock_search instead.
void note_clock_search(uint64_t root_key, int64_t clock_us, int64_t increment_us, int moves_to_go);
void forget_clock_search();

// The search noted last wrote its bestmove: the time from its start and its hard limit then.
void note_bestmove_written(int64_t elapsed_us, int64_t hard_limit_us);

// At the start of a search on the clock: learns from the engine's previous move when this
// root follows it (key_two_plies_back is that root's key: the same game, one move each
// later), then returns the time to keep off the clock, the largest delay of the last moves.
int64_t unseen_delay_us(uint64_t key_two_plies_back, int64_t clock_us);

// Forgets what was learnt, so that a test starts from nothing.  A new game keeps it: the
// delays belong to the front end and the machine, which a new game does not change, and the
// oldest of them leave the window after eight moves.
void reset_clock_delays();

}  // namespace shell
