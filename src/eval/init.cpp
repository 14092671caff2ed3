// eval/init.cpp: start-up order of the evaluation's tables.
#include "eval/init.h"

#include "eval/material_table.h"
#include "eval/pawn_hash.h"
#include "eval/pawn_structure.h"
#include "eval/piece_square.h"

namespace eval {

void init_evaluation() {
  build_shelter_tables();
  build_material_table();
  build_piece_square_table();
  if (pawn_hash_megabytes() == 0) set_pawn_hash_size(32);
}

void clear_evaluation_tables() { clear_pawn_hash(); }

}  // namespace eval
