/*
 * Rebuilds what a position derives from its board array and state entry, and refuses impossible
 * positions. The caller runs clear_position, fills in the board and state, then calls
 * setup_position. That builds the bitboards, checks piece counts, takes the king squares, checks
 * castling rights, derives keys and sums, and evaluates once before testing whether a king could
 * be captured. The steps lean on each other, so their order matters.
 */
#include "board/setup.h"

#include <cstring>

#include "board/bitops.h"
#include "board/hooks.h"
#include "board/tables.h"
#include "io/output.h"

namespace board {

bool position_valid = false;

// Reads the pieces from board[] but takes the king squares, castling rights and en passant square
// from the position, so those must already be set.
DerivedState derive_state(const Position& p) {
  DerivedState d{0, 0, 0, 0};
  const PositionState& st = *p.state;
  for (Square s = 0; s < 64; ++s) {
    int c = p.board[s];
    if (!c) continue;
    d.pst += PieceSquare[c][s];
    d.key ^= zobrist_piece[c][s];
    if (kind_of(c) == PAWN) d.pawn_key ^= zobrist_piece[c][s];
    d.material += material_increment[c];
  }
  // The range flag is copied from the state, not recounted here.
  if (st.material & MATERIAL_RANGE_FLAG) d.material |= MATERIAL_RANGE_FLAG;
  const uint64_t castle_key = p.castling_rules.key[st.castling];
  d.key ^= castle_key;
  // Square 0 stands for no en passant square. Only the file enters the key: square 44 gives 44 & 7
  // = 4.
  if (st.ep_square) d.key ^= zobrist_ep[st.ep_square & 7];
  d.pawn_key ^= castle_key ^ zobrist_piece[W_KING][p.white_king_sq] ^
                zobrist_piece[B_KING][p.black_king_sq] ^ PAWN_KEY_SEED;
  if (p.white_to_move) d.key ^= zobrist_side;
  return d;
}

void clear_position(Position& p) {
  std::memset(p.board, 0, sizeof p.board);
  p.castling_rules = standard_castling_rules;
  std::memset(p.state_stack, 0, 256 * sizeof(PositionState));
  // Starting at the second entry leaves one zeroed entry below the current state.
  p.state = p.state_stack + 1;
  p.ply = 0;
  p.key_count = 0;
}

namespace {

// max is the highest count still accepted: nine queens are the original one plus eight promoted
// pawns.
struct Limit {
  int code;
  int max;
  const char* message;
};

// The piece-count tests in the order they are reported.
const Limit piece_limits[] = {
    {W_QUEEN, 9, "donna bianca > 9"},        {B_QUEEN, 9, "donna nera > 9"},
    {W_ROOK, 10, "torre bianco > 10"},       {B_ROOK, 10, "torre nero > 10"},
    {W_LIGHT_BISHOP, 9, "chiaro bianco > 9"}, {B_LIGHT_BISHOP, 9, "chiaro nero > 9"},
    {W_DARK_BISHOP, 9, "scuro bianco > 9"},   {B_DARK_BISHOP, 9, "scuro nero > 9"},
};

// Counts the material index cannot express: the digit ranges are queen 0-1, rook 0-2,
// each bishop kind 0-1, knight 0-2.
bool out_of_index_range(const Position& p, Color c) {
  auto n = [&](int kind) { return popcount(p.piece_bb[code_of(c, kind)]); };
  // Pawns need no test, since validate_counts already stops at more than eight a side.
  return n(QUEEN) >= 2 || n(ROOK) >= 3 || n(LIGHT_BISHOP) >= 2 || n(DARK_BISHOP) >= 2 || n(KNIGHT) >= 3;
}

void validate_counts(const Position& p) {
  auto n = [&](int code) { return popcount(p.piece_bb[code]); };
  // Exactly one king a side is needed because setup_position then takes each king square as the
  // lowest bit of its set.
  if (n(W_KING) != 1) io::fatal_position_error("re bianco != 1");
  if (n(B_KING) != 1) io::fatal_position_error("re nero != 1");
  for (const Limit& limit : piece_limits)
    if (n(limit.code) > limit.max) io::fatal_position_error(limit.message);
  // Nine light and two dark bishops pass the separate limits, but their sum of 11 fails here.
  if (n(W_LIGHT_BISHOP) + n(W_DARK_BISHOP) > 10) io::fatal_position_error("alfiere bianco > 10");
  if (n(B_LIGHT_BISHOP) + n(B_DARK_BISHOP) > 10) io::fatal_position_error("alfiere nero > 10");
  if (n(W_KNIGHT) > 10) io::fatal_position_error("cavallo bianco > 10");
  if (n(B_KNIGHT) > 10) io::fatal_position_error("cavallo nero > 10");
  if (n(W_PAWN) > 8) io::fatal_position_error("pedone bianco > 8");
  if (n(B_PAWN) > 8) io::fatal_position_error("pedone nero > 8");
  if (n(ALL_WHITE) > 16) io::fatal_position_error("pezzo bianco > 16");
  if (n(ALL_BLACK) > 16) io::fatal_position_error("pezzo nero > 16");
  if ((p.piece_bb[W_PAWN] | p.piece_bb[B_PAWN]) & (RANK_1 | RANK_8))
    io::fatal_position_error("pedone traversa prima o ottava");
}

// Every right needs its king on the rules' square of its first rank and its rook on that
// rank on the right's side of the king: in standard chess the king on e1 (e8) and the rook on
// h1 or a1 (h8 or a8).
void validate_castling(const Position& p) {
  const CastlingRules& rules = p.castling_rules;
  bool ok = true;
  for (int i = 0; i < CASTLING_RIGHTS; ++i) {
    // Squares belonging to rights not held are ignored.
    if (!(p.state->castling & castling_bit(i))) continue;
    const Color c = castling_color(i);
    const Square king = rules.king_from[c], rook = rules.rook_from[i];
    const int first_rank = c == WHITE ? 0 : 7;
    // The range test comes first so that board[] is never indexed with a square of 64 or more.
    ok &= king < 64 && rank_of(king) == first_rank && p.board[king] == code_of(c, KING);
    ok &= rook < 64 && rank_of(rook) == first_rank && p.board[rook] == code_of(c, ROOK);
    ok &= castling_h_side(i) ? file_of(rook) > file_of(king) : file_of(rook) < file_of(king);
  }
  if (!ok) io::fatal_position_error("arrocco illegale");
}

}  // namespace

void setup_position(Position& p) {
  position_valid = false;
  PositionState& st = *p.state;
  std::memset(p.piece_bb, 0, sizeof p.piece_bb);
  // Cleared so that derive_state cannot carry over a range flag from earlier contents.
  st.material = 0;
  for (Square s = 0; s < 64; ++s)
    if (p.board[s]) p.piece_bb[p.board[s]] |= square_bit[s];
  for (int code = 1; code < 8; ++code) {
    p.piece_bb[ALL_WHITE] |= p.piece_bb[code];
    p.piece_bb[ALL_BLACK] |= p.piece_bb[code + 8];
  }
  p.occupied = p.piece_bb[ALL_WHITE] | p.piece_bb[ALL_BLACK];
  p.occupied_r90 = p.occupied_a8h1 = p.occupied_a1h8 = 0;

  validate_counts(p);

  for (Bitboard b = p.occupied; b;) {
    Square s = pop_lowest(b);
    p.occupied_r90 |= r90_bit[s];
    p.occupied_a8h1 |= a8h1_bit[s];
    p.occupied_a1h8 |= a1h8_bit[s];
  }
  p.white_king_sq = uint8_t(lowest_square(p.piece_bb[W_KING]));
  p.black_king_sq = uint8_t(lowest_square(p.piece_bb[B_KING]));
  validate_castling(p);

  // Nothing before the record is known: every half-move of its clock may be reversible.
  st.reversible_plies = st.rule50;

  DerivedState derived = derive_state(p);
  st.key = derived.key;
  st.pawn_key = derived.pawn_key;
  st.pst = derived.pst;
  st.material = derived.material;
  // Set after the assignment above, which would otherwise overwrite the flag.
  if (out_of_index_range(p, WHITE) || out_of_index_range(p, BLACK)) st.material |= MATERIAL_RANGE_FLAG;

  // Must precede the two tests below: they read attack sets that no earlier step here fills.
  setup_evaluate_hook(p);

  if (p.white_to_move ? (st.white_attacks & p.piece_bb[B_KING]) : false)
    io::fatal_position_error("bianco cattura re");
  if (!p.white_to_move && (st.black_attacks & p.piece_bb[W_KING]))
    io::fatal_position_error("nero catture re");

  // Stored at key_count without advancing it, so repeats_earlier_position, looking back from
  // key_count, finds the current position at distance 0.
  p.key_history[p.key_count] = st.key;
  position_valid = true;
}

}  // namespace board
