// eval/init.cpp: start-up order of the evaluation's tables.
#include "eval/init.h"

#include "board/hooks.h"
#include "eval/eval_cache.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material_table.h"
#include "eval/pawn_endings.h"
#include "eval/pawn_hash.h"
#include "eval/pawn_structure.h"
#include "eval/piece_square.h"
#include "io/parallel_tasks.h"

namespace eval {

void init_evaluation() {
  build_shelter_tables();
  // The two largest builds depend on nothing but the board tables: side by side.
  io::run_in_parallel(2,
                      [](int task) { task == 0 ? build_kpk_bitbases() : build_material_table(); });
  build_piece_square_table();
  build_pawn_ending_tables();
  if (pawn_hash_megabytes() == 0) set_pawn_hash_size(32);
  clear_eval_cache();
  board::setup_evaluate_hook = [](board::Position& p) { evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0); };
}

void piece_values_changed() {
  build_material_table();
  clear_eval_cache();
}

void clear_evaluation_tables() {
  clear_eval_cache();
  clear_pawn_hash();
}

}  // namespace eval
