/*
 * Builds the engine's tables in one fixed sequence and later empties those that searches fill. The
 * driver's leftovers are reset by a separate call, so clearing tables alone keeps them.
 */
#include "search/engine_tables.h"

#include "board/history.h"
#include "board/tables.h"
#include "eval/init.h"
#include "eval/pawn_hash.h"
#include "search/driver_state.h"

namespace search {

void build_engine_tables(int hash_megabytes, int pawn_hash_megabytes, TTClear tt_clear) {
  eval::set_pawn_hash_size(pawn_hash_megabytes);
  tt_resize(hash_megabytes, tt_clear);
  board::reset_history();
  board::init_capture_scores();
  board::init_board_tables();
  eval::init_evaluation();
}

void reset_search_memory() {
  // The instant move needs a stored depth of at least this minus 6, here 994, far above the depth
  // loop's last, 250.
  previous_search_depth = 1000;
  hash_shortcut_armed = false;
}

void clear_search_tables() {
  tt_clear();
  board::reset_history();
  board::reset_max_gain();
  eval::clear_evaluation_tables();
}

}  // namespace search
