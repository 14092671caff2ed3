// The generator's own small board: two kings and at most three other pieces, with the moves
// and the moves taken back that retrograde analysis needs.  It shares nothing with the
// engine's board, so the tables it computes are an independent check of the engine's probes.
#pragma once

#include <cstdint>

namespace tablebase::gen {

using Bitboard = uint64_t;

constexpr int MAX_GEN_PIECES = 3;
constexpr int WHITE_SIDE = 0, BLACK_SIDE = 1;

// Piece codes as the tables name them: kind 1 pawn, 2 knight, 4 bishop (either square
// colour), 6 rook, 7 queen, plus 8 for Black.
constexpr int GEN_PAWN = 1, GEN_KNIGHT = 2, GEN_BISHOP = 4, GEN_ROOK = 6, GEN_QUEEN = 7;
constexpr int gen_colour(int code) { return code >> 3; }
constexpr int gen_kind(int code) { return code & 7; }

// Sixteen aligned bytes: boards are copied by the million, and a whole-register copy avoids
// the partial stores an odd size makes.
struct alignas(16) EndgameBoard {
  uint8_t side;                      // side to move
  uint8_t king[2];                   // white and black king squares
  int8_t ep_file;                    // file of a pawn that has just moved two squares, or -1
  uint8_t count;                     // pieces besides the kings
  uint8_t code[MAX_GEN_PIECES];
  uint8_t square[MAX_GEN_PIECES];
  uint8_t unused[16 - 5 - 2 * MAX_GEN_PIECES];
};
static_assert(sizeof(EndgameBoard) == 16);

// A move of the side to move.  piece is the index of the moving piece, or -1 for the king.
struct EndgameMove {
  int8_t piece;
  uint8_t to;
  int8_t captured;       // index of the captured piece, or -1
  uint8_t promotion;     // kind promoted to, or 0
  bool en_passant;
  bool double_push;
};

constexpr int MAX_GEN_MOVES = 128;

Bitboard occupancy(const EndgameBoard& b);
// Whether the side `by` attacks square s; pieces whose index is `ignored` do not count.
bool attacks_square(const EndgameBoard& b, int by, int s, Bitboard occupied, int ignored = -1);
// Squares on distinct places, pawns off the first and last ranks, kings apart and the side
// not to move not in check.
bool is_legal(const EndgameBoard& b);
bool side_to_move_in_check(const EndgameBoard& b);

// Legal moves of the side to move (en-passant captures when ep_file is set); returns the
// count.  With `after` given, it receives the position after each move as well; with
// `captures_only`, only moves that capture are generated.
int generate_moves(const EndgameBoard& b, EndgameMove* moves, EndgameBoard* after = nullptr,
                   bool captures_only = false);
// The position after a move: the captured piece is removed (the remaining pieces keep their
// order), a promoted pawn takes its new code, ep_file is set after every double push.
EndgameBoard apply_move(const EndgameBoard& b, const EndgameMove& m);
void apply_move_into(const EndgameBoard& b, const EndgameMove& m, EndgameBoard& after);

// A position one move earlier, by the side not to move, without capture or promotion.
struct EndgameUnmove {
  EndgameBoard before;
  bool double_push;  // the taken-back move was a pawn's double push
  int8_t pawn_file;  // its file
};
constexpr int MAX_GEN_UNMOVES = 128;
int generate_unmoves(const EndgameBoard& b, EndgameUnmove* out);

// Whether the side to move can capture en passant onto the file b.ep_file, legally.
bool has_legal_en_passant(const EndgameBoard& b);

}  // namespace tablebase::gen
