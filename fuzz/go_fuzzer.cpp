// The go parser on any line, with either side to move.  Whatever the words, the limits it
// gives must be usable by the search: a depth of at least one ply, no time limit below a
// millisecond or past "unlimited", a target inside the hard limit, and a searchmoves list
// that fits the root's and names no move 0.
#include <vector>

#include "fuzz_support.h"
#include "search/driver_state.h"
#include "shell/clock_delay.h"
#include "shell/go_command.h"
#include "shell/main_position.h"
#include "shell/position_command.h"
#include "shell/time_control.h"

namespace {

constexpr const char* BLACK_TO_MOVE_FEN =
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

bool within(int64_t value, int64_t low, int64_t high) { return low <= value && value <= high; }

void check_limits(const search::SearchLimits& limits) {
  using shell::UNLIMITED_US;
  const search::TimePlan& t = limits.time;
  FUZZ_CHECK(limits.depth >= 1);
  FUZZ_CHECK(within(t.hard_us, 1000, UNLIMITED_US));
  FUZZ_CHECK(within(t.soft_us, 1000, UNLIMITED_US));
  FUZZ_CHECK(within(t.three_quarter_us, 0, t.soft_us));
  FUZZ_CHECK(within(t.easy_move_us, 0, t.soft_us));
  if (!limits.analysis) FUZZ_CHECK(t.soft_us <= t.hard_us);
  FUZZ_CHECK(limits.searchmoves.size() < size_t(search::MAX_SEARCHMOVES));
  for (const board::Move m : limits.searchmoves) FUZZ_CHECK(m != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  if (size < 1 || size > 8192) return 0;
  board::Position& p = shell::main_position;
  shell::read_fen(p, (data[0] & 1) ? BLACK_TO_MOVE_FEN : shell::START_FEN);
  search::ponder_option = (data[0] & 2) != 0;
  // As the command buffer holds it: the line and two NULs.
  std::vector<char> line;
  for (char c : fuzz::input_text(data + 1, size - 1)) line.push_back(c);
  line.push_back('\0');
  line.push_back('\0');
  search::SearchLimits limits;
  try {
    shell::ClockDelays delays;
    limits = shell::go_limits(p, shell::parse_go(p, line.data()), delays);
  } catch (const fuzz::FatalExit&) {
    return 0;
  }
  check_limits(limits);
  return 0;
}
