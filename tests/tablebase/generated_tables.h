// Endings solved by the generator and written as tablebase files into a temporary directory,
// registered (TotalBases) and loaded (TripleBases) by the engine: the fixture of the probe
// tests.  The generator's in-memory values are the reference the probes must agree with.
#pragma once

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
  // can need), TotalBases with the block unit given (0: by size); then makes them the engine's
  // tablebases.
  GeneratedTables(const std::vector<std::string>& endings, uint32_t block_unit = 0);
  // Registers and loads the written files again into fresh registries.
  void install() const;
};

// The engine position of a generator board (no castling rights, no en-passant square).
void set_from_board(board::Position& p, const tablebase::gen::EndgameBoard& b);

// The engine's expected answers for a generator value: the TotalBase byte and the TripleBase
// result (1 win, 0 draw, -1 loss).
int expected_totalbase(uint8_t generator_value);
int expected_triplebase(uint8_t generator_value);

}  // namespace tb_test
