// Endings solved by the generator and written as tablebase files into a temporary directory,
// registered (TotalBases) and loaded (TripleBases) by the engine: the fixture of the probe
// tests.  The generator's in-memory values are the reference the probes must agree with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/position.h"
#include "tablebase/generator/endgame_set.h"
#include "tb_fixtures.h"

namespace tb_test {

struct GeneratedTables {
  TempDir dir;
  tablebase::gen::EndgameSet set;
  std::string totalbase_dir, triplebase_dir;
  // Solves the endings (with all they reach), writes the TripleBases of all and the TotalBases
  // of the endings asked for and of every three-man ending (what the probes of these endings
  // can need), TotalBases with the block unit given (0: by size) and TripleBases in blocks of
  // 64 bytes; then makes them the engine's tablebases.
  GeneratedTables(const std::vector<std::string>& endings, uint32_t block_unit = 0);
  // Registers and loads the written files again into fresh registries.
  void install() const;
};

// The engine position of a generator board (no castling rights, no en-passant square).
void set_from_board(board::Position& p, const tablebase::gen::EndgameBoard& b);

// The generator board of an engine position (no en-passant right).
tablebase::gen::EndgameBoard board_of_position(const board::Position& p);

// A legal position of the ending (given from White's side, e.g. "KBNK") with the side to move
// and a value for which pick(value, board) holds, the n-th such in node order; false when
// there are fewer.
bool find_position(const tablebase::gen::EndgameSet& set, const char* ending, int side,
                   const std::function<bool(uint8_t, const tablebase::gen::EndgameBoard&)>& pick,
                   tablebase::gen::EndgameBoard& found, uint64_t n = 0);

// Plays `games` games of the ending from random won starts with White to move: White moves by
// root_tablebase_probe, Black at random.  Each White move must keep the quickest mate one
// move shorter and the game must end in mate within the start's distance.  Returns a
// description of the first failure, or an empty text.
std::string play_to_mate(const tablebase::gen::EndgameSet& set, const char* ending, int games,
                         unsigned seed);

// The root settlement of the positions of the ending (given from White's side), both sides to
// move, ranked with the generator's values: the first move must keep the position's value, so
// that it reaches the best result at the best distance (the shortest mate, the longest
// defence, a draw), with the position's own score.  Every position of an ending of up to
// 200,000, an even sample of larger ones (the environment variable QUARNEL_TB_ROOT_STRIDE=1
// checks all of them).  Some are checked in detail: the move is the first best one in the
// search's root order, every move's score is exact when asked for, and the engine's files,
// where they hold every ending the position reaches, settle it alike.  Returns the counts and a description of the first failures
// (empty when none).
struct RootCheck {
  uint64_t positions = 0, detailed = 0, through_files = 0;
  uint64_t under_promotions = 0;  // roots whose best move promotes to a knight, bishop or rook
  std::string failures;
};
RootCheck check_root_settlement(const GeneratedTables& tables, const char* ending);

// The engine's expected answers for a generator value: the TotalBase byte and the TripleBase
// result (1 win, 0 draw, -1 loss).
int expected_totalbase(uint8_t generator_value);
int expected_triplebase(uint8_t generator_value);

}  // namespace tb_test
