// eval/init.h: start-up and new-game entry points of the evaluation.
#pragma once

namespace eval {

// Builds everything the evaluation reads, in dependency order (the board tables and keys
// must exist already): king-shelter tables, the material table from the current piece-value
// settings, the piece-square tables, the KPK bitbases; allocates the pawn hash at 32 MB if it
// has no size yet, clears the evaluation cache and installs evaluate as the set-up hook.
void init_evaluation();

// After a piece-value option has stored its new setting: rebuilds the material table, then
// empties the evaluation cache (its scores were made with the old values).
void piece_values_changed();

// For new_game: empties the evaluation cache and the whole pawn hash.
void clear_evaluation_tables();

}  // namespace eval
