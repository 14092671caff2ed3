// Shared fixtures of the tablebase tests: the board tables, a scratch position set up from a
// FEN record or a piece list, check files of the earlier format, and temporary directories.
#pragma once

#include <string>
#include <vector>

#include "../support/scratch_position.h"
#include "board/position.h"
#include "tablebase/check_file.h"

namespace tb_test {

using test_support::scratch_position;

// Sets up p from a FEN record (fatal on a bad record, as the position command is).
void set_fen(board::Position& p, const char* fen);

struct PlacedPiece {
  int code;  // board piece code
  int square;
};
// Sets up p with the given pieces and side to move, no castling rights or en-passant square.
void set_pieces(board::Position& p, const std::vector<PlacedPiece>& pieces, bool white_to_move);

// The bytes of a check file of the earlier format, which names no ending, with the sizes and
// CRCs of `checks`.
std::vector<uint8_t> earlier_format_check_file(const tablebase::TotalBaseChecks& checks);

// A fresh directory under the system's temporary directory, removed with its contents.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace tb_test
