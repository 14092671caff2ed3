#include "shell/main_position.h"

#include "board/setup.h"
#include "eval/init.h"
#include "search/engine_tables.h"
#include "search/parallel.h"
#include "search/search_control.h"
#include "search/tt.h"
#include "shell/control_flags.h"
#include "shell/options.h"
#include "shell/position_command.h"
#include "shell/strength_level.h"

namespace shell {

using namespace board;

Position main_position;

void clear_hash() {
  search::reset_search_memory();
  search::clear_search_tables();
}

void init_main_position() { attach_state_stack(main_position, allocate_state_stack()); }

void finish_start_up() {
  if (search::search_is_running() || perft_running) return;
  search::tt_wait_ready();
  search::init_parallel();
  if (search_thread_count() > 1) search::create_helper_threads();
}

void init_engine_tables(int hash_megabytes, int pawn_hash_megabytes, search::TTClear tt_clear) {
  init_main_position();
  search::build_engine_tables(hash_megabytes, pawn_hash_megabytes, tt_clear);
}

namespace {

// The initial position with all castling rights, and what a new game forgets of the last
// search besides its tables.
void set_up_new_game(Position& p) {
  clear_position(p);
  p.castling_rules.chess960 = chess960_option;  // the standard start position, in its texts
  p.white_to_move = 1;
  p.state->castling = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
  p.state->ep_square = 0;
  p.state->rule50 = 0;

  // Bishops carry the colour of their square: c1 and f8 are dark, f1 and c8 light.
  constexpr uint8_t white_back_rank[8] = {W_ROOK, W_KNIGHT,       W_DARK_BISHOP, W_QUEEN,
                                          W_KING, W_LIGHT_BISHOP, W_KNIGHT,      W_ROOK};
  constexpr uint8_t black_back_rank[8] = {B_ROOK, B_KNIGHT,      B_LIGHT_BISHOP, B_QUEEN,
                                          B_KING, B_DARK_BISHOP, B_KNIGHT,       B_ROOK};
  for (int file = 0; file < 8; ++file) {
    p.board[sq::A1 + file] = white_back_rank[file];
    p.board[sq::A2 + file] = W_PAWN;
    p.board[sq::A7 + file] = B_PAWN;
    p.board[sq::A8 + file] = black_back_rank[file];
  }
  game_fullmove_number = 1;

  search::reset_search_memory();
  draw_game_seed();
  new_game_pending = true;
  setup_position(p);
  p.key_history[p.key_count] = p.state->key;
}

}  // namespace

void new_game(Position& p) {
  set_up_new_game(p);
  search::clear_search_tables();
}

void start_first_game(Position& p) {
  set_up_new_game(p);
  // The tables are still empty as init_engine_tables made them (the transposition table
  // once its clear is done), but for the evaluation's caches, which the set-up's evaluation
  // wrote to.
  eval::clear_evaluation_tables();
}

}  // namespace shell
