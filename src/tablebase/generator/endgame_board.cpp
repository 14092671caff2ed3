/*
 * Generates legal moves and taken-back moves for boards of two kings and a few pieces, using
 * attack tables computed at compile time. Move generation proposes pseudo-legal moves, builds the
 * position after each one, and keeps the move only if the mover's king is not attacked there.
 * Taking back works from the side not to move and only slides pieces to empty squares, without
 * judging legality. Pieces are named by their index in the board's arrays, and a capture shifts
 * the later indices, so an index is valid only for the board it was taken from.
 */
#include "tablebase/generator/endgame_board.h"

#include <array>
#include <bit>

namespace tablebase::gen {

namespace {

// Squares are numbered rank * 8 + file, so square 28 has file 4 and rank 3, which is e4.
constexpr int file_of(int s) { return s & 7; }
constexpr int rank_of(int s) { return s >> 3; }
constexpr Bitboard bit(int s) { return Bitboard(1) << s; }

// The square one step (df, dr) away, or -1 off the board.
constexpr int step(int s, int df, int dr) {
  // File and rank are checked apart to stop wrapping round the edge: one file right of square 7
  // gives f = 8 and so -1, where adding 1 to the square would land on 8, at the start of the next
  // rank.
  const int f = file_of(s) + df, r = rank_of(s) + dr;
  return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : r * 8 + f;
}

constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KING_STEPS[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BISHOP_DIRS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

struct Geometry {
  // pawn_attacks is indexed by the pawn's side first, because White captures towards higher ranks
  // and Black towards lower ones.
  Bitboard knight[64], king[64], pawn_attacks[2][64];
  Bitboard lines[64];  // every square on a rank, file or diagonal through the square
  Bitboard between[64][64];  // squares strictly between two squares on a common line
  bool rook_line[64][64], bishop_line[64][64];
};

constexpr Geometry build_geometry() {
  Geometry g{};
  for (int s = 0; s < 64; ++s) {
    for (const auto& d : KNIGHT_STEPS)
      if (step(s, d[0], d[1]) >= 0) g.knight[s] |= bit(step(s, d[0], d[1]));
    for (const auto& d : KING_STEPS)
      if (step(s, d[0], d[1]) >= 0) g.king[s] |= bit(step(s, d[0], d[1]));
    for (int df : {-1, 1}) {
      if (step(s, df, 1) >= 0) g.pawn_attacks[WHITE_SIDE][s] |= bit(step(s, df, 1));
      if (step(s, df, -1) >= 0) g.pawn_attacks[BLACK_SIDE][s] |= bit(step(s, df, -1));
    }
    for (int kind = 0; kind < 2; ++kind)
      for (const auto& d : kind == 0 ? ROOK_DIRS : BISHOP_DIRS) {
        Bitboard passed = 0;
        for (int t = step(s, d[0], d[1]); t >= 0; t = step(t, d[0], d[1])) {
          // Stored before t joins passed, so both end squares stay out. Walking right from square
          // 0, t = 3 gets squares 1 and 2, and the neighbour t = 1 gets an empty set. Pairs on no
          // common line also hold an empty set, so the line tables must be consulted before
          // between is trusted to mean a free path.
          g.between[s][t] = passed;
          (kind == 0 ? g.rook_line : g.bishop_line)[s][t] = true;
          g.lines[s] |= bit(t);
          passed |= bit(t);
        }
      }
  }
  return g;
}

constexpr Geometry geometry = build_geometry();

constexpr int forward(int side) { return side == WHITE_SIDE ? 8 : -8; }
// Rank counted from the side's own first rank.
constexpr int relative_rank(int side, int s) { return side == WHITE_SIDE ? rank_of(s) : 7 - rank_of(s); }

// Gives -1 for an empty square and also for a king, since kings are stored outside the piece
// arrays.
int piece_on(const EndgameBoard& b, int s) {
  for (int i = 0; i < b.count; ++i)
    if (b.square[i] == s) return i;
  return -1;
}

Bitboard side_pieces(const EndgameBoard& b, int side) {
  Bitboard set = bit(b.king[side]);
  for (int i = 0; i < b.count; ++i)
    if (gen_colour(b.code[i]) == side) set |= bit(b.square[i]);
  return set;
}

// Pieces behind the removed one move down a place, which keeps their order but makes indices taken
// earlier stale.
void remove_piece(EndgameBoard& b, int index) {
  for (int i = index; i + 1 < b.count; ++i) {
    b.code[i] = b.code[i + 1];
    b.square[i] = b.square[i + 1];
  }
  --b.count;
  b.code[b.count] = 0;
  b.square[b.count] = 0;
}

// Where generated moves go: the moves and, optionally, the positions after them.
struct MoveSink {
  // Both arrays are filled in step: after[i] belongs to moves[i].
  EndgameMove* moves;
  EndgameBoard* after;
  EndgameBoard scratch;  // where the position after a move is built when `after` is null
  // Squares from which a moving piece could uncover its king: the lines through the king,
  // or every square when the king is in check already.
  Bitboard exposing;
  int n = 0;
};

// Appends the move if it does not leave the mover's king attacked.  A piece off every line
// through its own king, moving while the king is not in check, cannot expose it.
void add_if_legal(const EndgameBoard& b, EndgameMove m, MoveSink& sink) {
  // Built in place: a board written byte by byte and then copied whole stalls the copy.
  EndgameBoard& after = sink.after ? sink.after[sink.n] : sink.scratch;
  // The position goes into slot n before its legality is known. n advances only when the move is
  // kept, so a rejected position is overwritten by the next candidate.
  apply_move_into(b, m, after);
  const int mover = b.side;
  // King moves change the square to be tested, and en passant also removes a pawn from a square
  // the mover never stood on, which can open a line to the king. Both are therefore tested
  // whatever the exposing set says.
  const bool may_expose = m.piece < 0 || m.en_passant || (sink.exposing & bit(b.square[m.piece]));
  if (may_expose && attacks_square(after, mover ^ 1, after.king[mover], occupancy(after))) return;
  sink.moves[sink.n++] = m;
}

void add_pawn_move(const EndgameBoard& b, int piece, int to, int captured, MoveSink& sink) {
  EndgameMove m{int8_t(piece), uint8_t(to), int8_t(captured), 0, false, false};
  // A pawn reaching its last rank yields four moves with the same target, differing only in the
  // promotion kind.
  if (relative_rank(b.side, to) == 7) {
    for (int kind : {GEN_QUEEN, GEN_ROOK, GEN_BISHOP, GEN_KNIGHT}) {
      m.promotion = uint8_t(kind);
      add_if_legal(b, m, sink);
    }
  } else {
    add_if_legal(b, m, sink);
  }
}

}  // namespace

Bitboard occupancy(const EndgameBoard& b) {
  Bitboard set = bit(b.king[0]) | bit(b.king[1]);
  for (int i = 0; i < b.count; ++i) set |= bit(b.square[i]);
  return set;
}

// Occupancy is passed in separately from the piece list. A piece skipped through ignored still
// blocks lines unless the caller also clears its square from occupied. The target square itself
// never blocks, because between leaves out both ends.
bool attacks_square(const EndgameBoard& b, int by, int s, Bitboard occupied, int ignored) {
  if (geometry.king[b.king[by]] & bit(s)) return true;
  for (int i = 0; i < b.count; ++i) {
    if (i == ignored || gen_colour(b.code[i]) != by) continue;
    const int from = b.square[i];
    switch (gen_kind(b.code[i])) {
      case GEN_PAWN:
        if (geometry.pawn_attacks[by][from] & bit(s)) return true;
        break;
      case GEN_KNIGHT:
        if (geometry.knight[from] & bit(s)) return true;
        break;
      case GEN_QUEEN:
        // A queen that fails the rook test falls through to the bishop test.
        if (geometry.rook_line[from][s] && !(geometry.between[from][s] & occupied)) return true;
        [[fallthrough]];
      case GEN_BISHOP:
        if (geometry.bishop_line[from][s] && !(geometry.between[from][s] & occupied)) return true;
        break;
      case GEN_ROOK:
        if (geometry.rook_line[from][s] && !(geometry.between[from][s] & occupied)) return true;
        break;
      default: break;
    }
  }
  return false;
}

bool is_legal(const EndgameBoard& b) {
  // Collects the squares taken so far to detect two men on one square; once the loop ends it is
  // the full occupancy needed for the check test.
  Bitboard seen = bit(b.king[0]);
  if (seen & bit(b.king[1])) return false;
  seen |= bit(b.king[1]);
  for (int i = 0; i < b.count; ++i) {
    if (seen & bit(b.square[i])) return false;
    seen |= bit(b.square[i]);
    if (gen_kind(b.code[i]) == GEN_PAWN && (rank_of(b.square[i]) == 0 || rank_of(b.square[i]) == 7))
      return false;
  }
  if (geometry.king[b.king[0]] & bit(b.king[1])) return false;
  const int them = b.side ^ 1;
  return !attacks_square(b, b.side, b.king[them], seen);
}

bool side_to_move_in_check(const EndgameBoard& b) {
  return attacks_square(b, b.side ^ 1, b.king[b.side], occupancy(b));
}

EndgameBoard apply_move(const EndgameBoard& b, const EndgameMove& m) {
  EndgameBoard a;
  apply_move_into(b, m, a);
  return a;
}

void apply_move_into(const EndgameBoard& b, const EndgameMove& m, EndgameBoard& a) {
  a = b;
  // The right to capture en passant lasts for one move, so it is cleared first and set again only
  // by a double push.
  a.ep_file = -1;
  if (m.piece < 0) {
    a.king[b.side] = m.to;
  } else {
    a.square[m.piece] = m.to;
    if (m.promotion) a.code[m.piece] = uint8_t(m.promotion | (b.side << 3));
    if (m.double_push) a.ep_file = int8_t(file_of(m.to));
  }
  // Removal comes last because m.piece and m.captured both index the old order. If piece 2 takes
  // piece 0, square[2] is updated first and the mover then shifts to index 1.
  if (m.captured >= 0) remove_piece(a, m.captured);
  a.side = uint8_t(b.side ^ 1);
}

int generate_moves(const EndgameBoard& b, EndgameMove* moves, EndgameBoard* after,
                   bool captures_only) {
  const int us = b.side, them = us ^ 1;
  const Bitboard occupied = occupancy(b);
  const Bitboard own = side_pieces(b, us);
  // The enemy king is left out so that pawn captures, which are masked with this set, cannot take
  // it.
  const Bitboard enemy = side_pieces(b, them) & ~bit(b.king[them]);
  const bool in_check = attacks_square(b, them, b.king[us], occupied);
  // While in check, a move by any piece may fail to answer the check, so every square counts as
  // exposing.
  MoveSink sink{moves, after, {}, in_check ? ~Bitboard(0) : geometry.lines[b.king[us]]};

  // Tries one target square and tells a sliding piece whether it may go on: true only for an empty
  // square. With captures_only an empty square adds no move but still returns true, so the slide
  // can reach a capture behind it.
  auto target = [&](int piece, int to) {
    if (own & bit(to)) return false;  // also stops at the enemy king: it is never captured
    if (to == b.king[them]) return false;
    const int captured = (enemy & bit(to)) ? piece_on(b, to) : -1;
    if (captured >= 0 || !captures_only)
      add_if_legal(b, {int8_t(piece), uint8_t(to), int8_t(captured), 0, false, false}, sink);
    return captured < 0;
  };

  // t &= t - 1 clears the lowest set bit, so each target is visited once. Since attacks are tested
  // on the position after the move, a king retreating along a slider's line no longer shields the
  // square behind it.
  for (Bitboard t = geometry.king[b.king[us]]; t; t &= t - 1) target(-1, std::countr_zero(t));

  for (int i = 0; i < b.count; ++i) {
    if (gen_colour(b.code[i]) != us) continue;
    const int from = b.square[i];
    const int kind = gen_kind(b.code[i]);
    if (kind == GEN_PAWN) {
      // Relies on pawns standing off the first and last ranks, as is_legal demands; a white pawn
      // on 60 would give 68, which is no square.
      const int ahead = from + forward(us);
      if (!captures_only && !(occupied & bit(ahead))) {
        add_pawn_move(b, i, ahead, -1, sink);
        const int two = ahead + forward(us);
        // The rank test must come before the occupancy test: for a white pawn on 52, two is 68 and
        // must not be used as a shift. From 12 the squares are 20 and 28, and both have to be
        // empty.
        if (relative_rank(us, from) == 1 && !(occupied & bit(two)))
          add_if_legal(b, {int8_t(i), uint8_t(two), -1, 0, false, true}, sink);
      }
      for (Bitboard t = geometry.pawn_attacks[us][from] & enemy; t; t &= t - 1) {
        const int to = std::countr_zero(t);
        add_pawn_move(b, i, to, piece_on(b, to), sink);
      }
      if (b.ep_file >= 0 && relative_rank(us, from) == 4 &&
          (file_of(from) == b.ep_file - 1 || file_of(from) == b.ep_file + 1)) {
        // The victim stands beside the capturing pawn, not on the target square. A white pawn on
        // 36 with ep_file 3 takes the pawn on 35 and lands on 43. The code check below makes sure
        // an enemy pawn really is there.
        const int victim_square = rank_of(from) * 8 + b.ep_file;
        const int victim = piece_on(b, victim_square);
        if (victim >= 0 && b.code[victim] == (GEN_PAWN | (them << 3)))
          add_if_legal(
              b, {int8_t(i), uint8_t(victim_square + forward(us)), int8_t(victim), 0, true, false},
              sink);
      }
    } else if (kind == GEN_KNIGHT) {
      for (Bitboard t = geometry.knight[from]; t; t &= t - 1) target(i, std::countr_zero(t));
    } else {
      const bool rook_like = kind == GEN_ROOK || kind == GEN_QUEEN;
      const bool bishop_like = kind == GEN_BISHOP || kind == GEN_QUEEN;
      // Directions 0 to 3 are the rook's and 4 to 7 the bishop's; a queen uses all eight.
      for (int d = 0; d < 8; ++d) {
        if ((d < 4 && !rook_like) || (d >= 4 && !bishop_like)) continue;
        const int* dir = d < 4 ? ROOK_DIRS[d] : BISHOP_DIRS[d - 4];
        for (int to = step(from, dir[0], dir[1]); to >= 0; to = step(to, dir[0], dir[1])) {
          if (!target(i, to)) break;
          if (occupied & bit(to)) break;
        }
      }
    }
  }
  return sink.n;
}

// The count and order of the pieces stay as in b, so an index means the same piece in both boards.
// Legality is not tested here: a taken-back move may leave the side not to move in check in the
// earlier position.
int generate_unmoves(const EndgameBoard& b, EndgameUnmove* out) {
  const int mover = b.side ^ 1;
  const Bitboard occupied = occupancy(b);
  int n = 0;
  auto emit = [&](int piece, int from, bool double_push) {
    EndgameUnmove& u = out[n++];
    u.before = b;
    u.before.side = uint8_t(mover);
    u.before.ep_file = -1;
    if (piece < 0) u.before.king[mover] = uint8_t(from);
    else u.before.square[piece] = uint8_t(from);
    u.double_push = double_push;
    // Filled in for any piece, but it carries meaning only together with double_push.
    u.pawn_file = int8_t(file_of(from));
  };

  for (Bitboard t = geometry.king[b.king[mover]] & ~occupied; t; t &= t - 1)
    emit(-1, std::countr_zero(t), false);

  for (int i = 0; i < b.count; ++i) {
    if (gen_colour(b.code[i]) != mover) continue;
    const int at = b.square[i];
    const int kind = gen_kind(b.code[i]);
    if (kind == GEN_PAWN) {
      const int back = at - forward(mover);
      // A pawn on its second rank has made no move to take back. A white pawn on 28 came from 20
      // or, by a double push, from 12, and the latter needs both squares empty.
      if (relative_rank(mover, at) >= 2 && !(occupied & bit(back))) {
        emit(i, back, false);
        const int back2 = back - forward(mover);
        if (relative_rank(mover, at) == 3 && !(occupied & bit(back2))) emit(i, back2, true);
      }
    } else if (kind == GEN_KNIGHT) {
      for (Bitboard t = geometry.knight[at] & ~occupied; t; t &= t - 1)
        emit(i, std::countr_zero(t), false);
    } else {
      const bool rook_like = kind == GEN_ROOK || kind == GEN_QUEEN;
      const bool bishop_like = kind == GEN_BISHOP || kind == GEN_QUEEN;
      for (int d = 0; d < 8; ++d) {
        if ((d < 4 && !rook_like) || (d >= 4 && !bishop_like)) continue;
        const int* dir = d < 4 ? ROOK_DIRS[d] : BISHOP_DIRS[d - 4];
        for (int from = step(at, dir[0], dir[1]); from >= 0 && !(occupied & bit(from));
             from = step(from, dir[0], dir[1]))
          emit(i, from, false);
      }
    }
  }
  return n;
}

bool has_legal_en_passant(const EndgameBoard& b) {
  // A set ep_file only records a double push. Whether a pawn stands ready to capture, and can do
  // so without exposing its king, is settled by generating the moves.
  if (b.ep_file < 0) return false;
  EndgameMove moves[MAX_GEN_MOVES];
  const int n = generate_moves(b, moves);
  for (int i = 0; i < n; ++i)
    if (moves[i].en_passant) return true;
  return false;
}

}  // namespace tablebase::gen
