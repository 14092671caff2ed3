// The position command: the FEN reader and the move-list reader on any text.  A record or
// move list the engine accepts must leave a consistent position: the incremental keys,
// material and piece-square sum equal their from-scratch values, the FEN written back reads
// as the same position, and every generated move survives its coordinate text.  Each text is
// read twice: in standard chess and with UCI_Chess960 on.
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/move_text.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "fuzz_support.h"
#include "shell/fen_text.h"
#include "shell/main_position.h"
#include "shell/options.h"
#include "shell/position_command.h"

namespace {

using namespace board;

Position& second_position() {
  static Position position;
  static const bool attached = (attach_state_stack(position, allocate_state_stack()), true);
  (void)attached;
  return position;
}

void check_incremental_state(const Position& p) {
  const DerivedState derived = derive_state(p);
  FUZZ_CHECK(derived.key == p.state->key);
  FUZZ_CHECK(derived.pawn_key == p.state->pawn_key);
  FUZZ_CHECK(derived.material == p.state->material);
  FUZZ_CHECK(derived.pst == p.state->pst);
}

void check_fen_round_trip(const Position& p) {
  const std::string fen = shell::fen_of(p);
  Position& copy = second_position();
  try {
    shell::read_fen(copy, fen.c_str());
  } catch (const fuzz::FatalExit&) {
    fuzz::report_fault(("the FEN of an accepted position is refused: " + fen).c_str());
  }
  FUZZ_CHECK(std::memcmp(copy.board, p.board, sizeof p.board) == 0);
  FUZZ_CHECK(copy.white_to_move == p.white_to_move);
  FUZZ_CHECK(copy.state->key == p.state->key);
  FUZZ_CHECK(copy.state->castling == p.state->castling);
  FUZZ_CHECK(copy.state->ep_square == p.state->ep_square);
  FUZZ_CHECK(copy.state->rule50 == p.state->rule50);
}

void check_move_texts(Position& p) {
  compute_attacks(p);
  ScoredMove moves[MAX_MOVES];
  generate_all(p, moves);
  char text[board::MOVE_TEXT_SIZE];
  for (const ScoredMove* m = moves; *m; ++m) {
    const Move move = Move(*m & MOVE_MASK);
    FUZZ_CHECK(board::move_from_word(p, board::move_to_text(p, move, text)) == move);
  }
}

// One text read as the position command reads it, with UCI_Chess960 off or on.
void check_position_command(const std::string& text, bool chess960) {
  shell::chess960_option = chess960;
  Position& p = shell::main_position;
  try {
    shell::read_fen(p, shell::START_FEN);
    shell::position_command(p, text.c_str());
  } catch (const fuzz::FatalExit&) {
    return;  // the program would have ended here with its message, by design
  }
  if (!position_valid) return;
  check_incremental_state(p);
  // Neither the record nor a move of the list may leave the side not to move in check.
  compute_attacks(p);
  FUZZ_CHECK(!board::mover_left_king_attacked(p));
  check_fen_round_trip(p);
  check_move_texts(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  // Long records add nothing the short ones do not reach, and slow every run.
  if (size > 8192) return 0;
  const std::string text = fuzz::input_text(data, size);
  check_position_command(text, false);
  check_position_command(text, true);
  shell::chess960_option = false;
  return 0;
}
