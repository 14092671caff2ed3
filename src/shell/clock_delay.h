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

class ClockDelays {
 public:
  // A search on the engine's own clock starts: the root's key and the clock as given.  Any
  // other search (analysis, pondering, a fixed time) calls forget_clock_search instead.
  void note_clock_search(uint64_t root_key, int64_t clock_us, int64_t increment_us, int moves_to_go);
  void forget_clock_search();

  // The search noted last wrote its bestmove: the time from its start and its hard limit then.
  void note_bestmove_written(int64_t elapsed_us, int64_t hard_limit_us);

  // At the start of a search on the clock: learns from the engine's previous move when this
  // root follows it (key_two_plies_back is that root's key: the same game, one move each
  // later), then returns the delay a move is believed to cost: the second largest of the
  // last moves' delays, so that a delay counts once it has been seen twice and a single
  // spike reserves nothing.
  int64_t learn(uint64_t key_two_plies_back, int64_t clock_us);

  // A new game: the move noted last has no successor to learn from.  The delays stay: they
  // belong to the front end and the machine, which a new game does not change, and the
  // oldest of them leave the window after eight moves.
  void new_game();

  // Forgets everything, so that a test starts from nothing.
  void reset();

  // The reserve last reported to the controller (0: none), so that a change is reported once.
  int64_t reported_reserve_us = 0;

 private:
  // The delays of this many of the engine's last moves count: enough to remember a loaded
  // stretch, few enough to let an idle machine be trusted again soon.
  static constexpr int REMEMBERED_MOVES = 8;

  struct ClockSearch {
    bool pending = false;  // noted and not yet learnt from
    bool answered = false;
    uint64_t root_key = 0;
    int64_t clock_us = 0;
    int64_t increment_us = 0;
    int moves_to_go = 0;
    int64_t elapsed_us = 0;
    int64_t hard_limit_us = 0;
  };
  ClockSearch last_;
  int64_t delays_[REMEMBERED_MOVES] = {};
  int next_delay_ = 0;
};

// A larger delay than this is believed as this much: the front end paused, or the machine
// stalled; either way the lag is real but tells no more than a second's worth.
constexpr int64_t MAX_BELIEVED_DELAY_US = 1000000;

// The time to keep off a clock of clock_us for a delay that each move costs: the delay for
// every move of the plan's horizon, and never more than an eighth of the clock, so that a
// time scramble does not collapse into moves of a millisecond.
int64_t delay_reserve_us(int64_t per_move_delay_us, int horizon, int64_t clock_us);

// The engine's tracker, owned by the go command's session (go_command.cpp).
ClockDelays& clock_delays();

}  // namespace shell
