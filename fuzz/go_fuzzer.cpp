// The go parser on any line, with either side to move.  Whatever the words, the limits it
// leaves must be usable by the search: a depth of at least one ply, no time limit below a
// millisecond or past "unlimited", a target inside the hard limit, and a terminated
// searchmoves list.
#include <vector>

#include "fuzz_support.h"
#include "search/driver_state.h"
#include "shell/go_command.h"
#include "shell/main_position.h"
#include "shell/position_command.h"
#include "shell/time_control.h"

namespace {

constexpr const char* BLACK_TO_MOVE_FEN =
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

bool within(int64_t value, int64_t low, int64_t high) { return low <= value && value <= high; }

void check_limits() {
  using namespace shell;
  FUZZ_CHECK(depth_limit >= 1);
  FUZZ_CHECK(within(hard_limit_us, 1000, UNLIMITED_US));
  FUZZ_CHECK(within(soft_limit_us, 1000, UNLIMITED_US));
  FUZZ_CHECK(within(three_quarter_limit_us, 0, soft_limit_us));
  FUZZ_CHECK(within(easy_move_limit_us, 0, soft_limit_us));
  if (!search::analysis_mode) FUZZ_CHECK(soft_limit_us <= hard_limit_us);
  if (search::searchmoves_given) {
    bool terminated = false;
    for (uint32_t move : search::searchmoves_list) terminated = terminated || move == 0;
    FUZZ_CHECK(terminated);
  }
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
  try {
    shell::parse_go(p, line.data());
  } catch (const fuzz::FatalExit&) {
    return 0;
  }
  check_limits();
  return 0;
}
