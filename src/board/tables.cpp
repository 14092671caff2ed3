/*
 * Works out, from file and rank arithmetic, the attack sets, line geometry, pawn masks, capture
 * scores and hash keys. A slider's attacks come from an occupancy word stored in the order of its
 * line: the index tables give the order, the shifts cut six bits out of it, and those bits select
 * a row entry. The line functions, index formulas and shifts must therefore change together.
 * init_board_tables fills its tables in dependency order and ends with the keys and castling
 * rules; init_capture_scores stands apart and needs its own call.
 */
#include "board/tables.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/bitops.h"
#include "board/castling.h"

namespace board {

uint8_t r90_index[64];
uint8_t a8h1_index[64];
uint8_t a1h8_index[64];

Bitboard square_bit[64], square_clear[64];
Bitboard r90_bit[64], r90_clear[64];
Bitboard a8h1_bit[64], a8h1_clear[64];
Bitboard a1h8_bit[64], a1h8_clear[64];

// A shift brings the second square of a line to bit 0, so that & 63 keeps the six inner squares of
// a full line. For e4 (file 4, rank 3) rank_shift is 25, which is b4, and file_shift is 33, which
// is e7 in the r90 layout.
int rank_shift[64], file_shift[64], a8h1_shift[64], a1h8_shift[64];
Bitboard rank_attacks[64][64], file_attacks[64][64];
Bitboard a8h1_attacks[64][64], a1h8_attacks[64][64];

Bitboard king_attacks[64], knight_attacks[64];
Bitboard white_pawn_attacks[64], black_pawn_attacks[64];

Bitboard rook_lines[64], bishop_lines[64], not_rook_lines[64], not_bishop_lines[64];
Bitboard path_to[64][64];
Bitboard king_escape[64][64];
uint8_t line_type[64][64];

Bitboard white_front_span[64], black_front_span[64];
Bitboard white_passed_mask[64], black_passed_mask[64];

Bitboard adjacent_files[8], files_left_of[8], files_right_of[8];
Bitboard ranks_above[8], ranks_below[8], ranks_from[8], ranks_up_to[8];

uint64_t zobrist_side;
uint64_t zobrist_castle[16];
uint64_t zobrist_piece[16][64];
uint64_t zobrist_ep[8];
uint64_t zobrist_castle_file[2][8];

uint32_t capture_score_white[7][16];
uint32_t capture_score_black[7][16];

int32_t PieceSquare[16][64];

// Index weight * 256 + phase; the weights make the material index a mixed-radix number
// with digits queen 0-1, rook 0-2, each bishop kind 0-1, knight 0-2, pawn 0-8 per colour.
// clang-format off
const uint32_t material_increment[16] = {
  0, 1327104, 147457, 0, 9217, 18433, 1027, 262,
  0, 11943936, 442369, 0, 36865, 73729, 3075, 518,
};
// clang-format on

namespace {

// Squares stored before diagonal number k (storage order) of a diagonal layout.
int diagonal_start(int k) { return k <= 7 ? k * (k + 1) / 2 : 64 - (15 - k) * (16 - k) / 2; }

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// The squares of one line in the storage order of its occupancy set.
std::vector<Square> rank_line(Square s) {
  std::vector<Square> line;
  for (int f = 0; f < 8; ++f) line.push_back(make_square(f, rank_of(s)));
  return line;
}
std::vector<Square> file_line(Square s) {  // rank 8 first, as in the r90 layout
  std::vector<Square> line;
  for (int r = 7; r >= 0; --r) line.push_back(make_square(file_of(s), r));
  return line;
}
std::vector<Square> a8h1_line(Square s) {  // constant f + r, by increasing file
  std::vector<Square> line;
  int d = file_of(s) + rank_of(s);
  for (int f = 0; f < 8; ++f)
    if (on_board(f, d - f)) line.push_back(make_square(f, d - f));
  return line;
}
std::vector<Square> a1h8_line(Square s) {  // constant f - r, by increasing rank
  std::vector<Square> line;
  int e = file_of(s) - rank_of(s);
  for (int r = 0; r < 8; ++r)
    if (on_board(r + e, r)) line.push_back(make_square(r + e, r));
  return line;
}

// Fills table[s][x] for every occupancy index x: bit b of x tells whether the line square
// at storage position b + 1 is occupied.  The two end squares never stop a walk early.
void fill_slider_table(Bitboard (&table)[64][64], std::vector<Square> (*line_of)(Square)) {
  for (Square s = 0; s < 64; ++s) {
    std::vector<Square> line = line_of(s);
    int n = int(line.size());
    int i = 0;
    while (line[i] != s) ++i;
    for (int x = 0; x < 64; ++x) {
      // On a diagonal shorter than eight squares the upper bits of x belong to the next diagonal,
      // so the j <= n - 2 test must ignore them. With n = 3 only bit 0 counts, and all 32 values
      // of the other bits give the same set.
      auto blocked = [&](int j) { return j >= 1 && j <= n - 2 && ((x >> (j - 1)) & 1); };
      Bitboard attacks = 0;
      for (int j = i + 1; j < n; ++j) {
        // The blocker's square is added before the walk stops, whatever its colour, so users must
        // mask out their own pieces. For a1 with c1 occupied, x = 2 and the rank set is b1 and c1.
        attacks |= 1ULL << line[j];
        if (blocked(j)) break;
      }
      for (int j = i - 1; j >= 0; --j) {
        attacks |= 1ULL << line[j];
        if (blocked(j)) break;
      }
      table[s][x] = attacks;
    }
  }
}

Bitboard leaper_set(Square s, const int (*deltas)[2], int count) {
  Bitboard set = 0;
  for (int k = 0; k < count; ++k) {
    int f = file_of(s) + deltas[k][0], r = rank_of(s) + deltas[k][1];
    if (on_board(f, r)) set |= 1ULL << make_square(f, r);
  }
  return set;
}

// The whole line (edge to edge) through a and b, or 0 when they share none.
Bitboard full_line(Square a, Square b) {
  // With equal squares both steps below would be 0 and the walk would never leave the board.
  if (a == b) return 0;
  int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
  if (!(df == 0 || dr == 0 || std::abs(df) == std::abs(dr))) return 0;
  int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
  Bitboard line = 1ULL << a;
  for (int dir = -1; dir <= 1; dir += 2)
    for (int f = file_of(a) + dir * sf, r = rank_of(a) + dir * sr; on_board(f, r);
         f += dir * sf, r += dir * sr)
      line |= 1ULL << make_square(f, r);
  return line;
}

uint64_t generator_state = 1;

uint64_t next_key() {
  uint64_t key = 0;
  for (int step = 0; step < 4; ++step) {
    generator_state = generator_state * 8765432181103515245ULL + 1234567891ULL;
    // Takes 16 bits from the middle of the state at each step, because the low bits of a generator
    // modulo 2^64 repeat after short periods.
    key = (key << 16) | ((generator_state >> 32) & 0xFFFF);
  }
  return key;
}

}  // namespace

void init_capture_scores() {
  // Row order: pawn, knight, king, light bishop, dark bishop, rook, queen.
  const int attacker_rank[7] = {0, 1, 5, 2, 2, 3, 4};
  const int attacker_worth[7] = {1, 3, 100, 3, 3, 5, 9};  // the king is worth more than anything
  const int victim_base[8] = {0, 0xB0, 0xB8, 0, 0xC0, 0xC0, 0xC8, 0xD0};
  const int victim_worth[8] = {0, 1, 3, 0, 3, 3, 5, 9};
  const uint32_t empty_score[7] = {0x06008000, 0x05008000, 0x07000000, 0x04008000,
                                   0x04008000, 0x03008000, 0x02008000};
  for (int row = 0; row < 7; ++row) {
    for (int col = 0; col < 16; ++col) {
      capture_score_white[row][col] = 0;
      capture_score_black[row][col] = 0;
    }
    // Quiet moves score at most 0x0700 in the upper half, below the lowest capture, a king taking
    // a pawn at 0xAB00. Bit 15 of these entries is the MARK_BIT position.
    capture_score_white[row][0] = capture_score_black[row][0] = empty_score[row];
    for (int victim = 1; victim <= 7; ++victim) {
      // King columns stay 0, as do the columns of the attacker's own colour.
      if (victim == KING) continue;
      int cls = attacker_worth[row] < victim_worth[victim]    ? 2
                : attacker_worth[row] == victim_worth[victim] ? 1
                                                              : 0;
      // Victim bases lie at least 8 apart and attacker ranks reach only 5, so the victim decides
      // first and the cheaper attacker second. Pawn takes queen gives 0xD020 in the upper half,
      // queen takes pawn 0xAC00. The class in bits 4-5 tells a capture of a dearer piece (2) from
      // an equal (1) or cheaper one (0).
      uint32_t score = uint32_t(((victim_base[victim] - attacker_rank[row]) << 8) | (cls << 4)) << 16;
      capture_score_white[row][victim | BLACK_BIT] = score;
      capture_score_black[row][victim] = score;
    }
  }
}

void init_board_tables() {
  for (Square s = 0; s < 64; ++s) {
    int f = file_of(s), r = rank_of(s);
    // The max terms below give the file or rank of the diagonal's first square, so positions count
    // from 0. For e4 the r90 index is 36, the a8h1 index 28 + 4 = 32 and the a1h8 index 21 + 3 =
    // 24.
    r90_index[s] = uint8_t(8 * f + 7 - r);
    int d = f + r;
    a8h1_index[s] = uint8_t(diagonal_start(d) + (f - std::max(0, d - 7)));
    int e = f - r;
    a1h8_index[s] = uint8_t(diagonal_start(7 - e) + (r - std::max(0, -e)));

    square_bit[s] = 1ULL << s;
    r90_bit[s] = 1ULL << r90_index[s];
    a8h1_bit[s] = 1ULL << a8h1_index[s];
    a1h8_bit[s] = 1ULL << a1h8_index[s];
    square_clear[s] = ~square_bit[s];
    r90_clear[s] = ~r90_bit[s];
    a8h1_clear[s] = ~a8h1_bit[s];
    a1h8_clear[s] = ~a1h8_bit[s];

    rank_shift[s] = 8 * r + 1;
    file_shift[s] = 8 * f + 1;
    // The one-square diagonals (h8 in a8h1, a8 in a1h8) get 64: their rows are empty.
    a8h1_shift[s] = d == 14 ? 64 : diagonal_start(d) + 1;
    // bishop_attacks masks the shift with 63, turning 64 into 0; the index it then reads is
    // unrelated to the diagonal, but all 64 entries of that row are 0.
    a1h8_shift[s] = 7 - e == 14 ? 64 : diagonal_start(7 - e) + 1;
  }
  fill_slider_table(rank_attacks, rank_line);
  fill_slider_table(file_attacks, file_line);
  fill_slider_table(a8h1_attacks, a8h1_line);
  fill_slider_table(a1h8_attacks, a1h8_line);

  const int king_deltas[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  const int knight_deltas[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  const int white_pawn_deltas[2][2] = {{-1, 1}, {1, 1}};
  const int black_pawn_deltas[2][2] = {{-1, -1}, {1, -1}};
  for (Square s = 0; s < 64; ++s) {
    king_attacks[s] = leaper_set(s, king_deltas, 8);
    knight_attacks[s] = leaper_set(s, knight_deltas, 8);
    white_pawn_attacks[s] = rank_of(s) == 7 ? 0 : leaper_set(s, white_pawn_deltas, 2);
    black_pawn_attacks[s] = rank_of(s) == 0 ? 0 : leaper_set(s, black_pawn_deltas, 2);
  }

  for (Square a = 0; a < 64; ++a) {
    rook_lines[a] = (rank_bb(rank_of(a)) | file_bb(file_of(a))) & ~(1ULL << a);
    bishop_lines[a] = 0;
    for (Square b = 0; b < 64; ++b) {
      int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
      if (a != b && std::abs(df) == std::abs(dr)) bishop_lines[a] |= 1ULL << b;
    }
    not_rook_lines[a] = ~rook_lines[a];
    not_bishop_lines[a] = ~bishop_lines[a];
  }

  for (Square a = 0; a < 64; ++a) {
    for (Square b = 0; b < 64; ++b) {
      int fa = file_of(a), ra = rank_of(a), fb = file_of(b), rb = rank_of(b);
      uint8_t type = NO_LINE;
      if (a != b) {
        if (fa + ra == fb + rb) type = LINE_A8H1;
        else if (fa - ra == fb - rb) type = LINE_A1H8;
        else if (ra == rb) type = LINE_RANK;
        else if (fa == fb) type = LINE_FILE;
      }
      line_type[a][b] = type;

      Bitboard path = 1ULL << b;
      // The path leaves out a and includes b: from a1 to d4 it is b2, c3, d4. Without a common
      // line it is b alone. Equal squares are NO_LINE too, which keeps the loop from stepping by
      // zero forever.
      if (type != NO_LINE) {
        int sf = (fb > fa) - (fb < fa), sr = (rb > ra) - (rb < ra);
        for (int f = fa + sf, r = ra + sr; make_square(f, r) != b; f += sf, r += sr)
          path |= 1ULL << make_square(f, r);
      }
      path_to[a][b] = path;

      Bitboard line = full_line(a, b);
      // King steps from a that leave the line through b, or capture on b. The square behind the
      // king is excluded as well, since a slider on b would still reach it: for e4 and e8 both e5
      // and e3 drop out. Needs king_attacks to be filled already.
      king_escape[a][b] = a == b ? 0 : king_attacks[a] & ~(line & ~(1ULL << b));
    }
  }

  for (int f = 0; f < 8; ++f) {
    adjacent_files[f] = (f > 0 ? file_bb(f - 1) : 0) | (f < 7 ? file_bb(f + 1) : 0);
    files_left_of[f] = files_right_of[f] = 0;
    for (int g = 0; g < 8; ++g) {
      if (g < f) files_left_of[f] |= file_bb(g);
      if (g > f) files_right_of[f] |= file_bb(g);
    }
  }
  for (int r = 0; r < 8; ++r) {
    ranks_above[r] = ranks_below[r] = ranks_from[r] = ranks_up_to[r] = 0;
    for (int q = 0; q < 8; ++q) {
      if (q > r) ranks_above[r] |= rank_bb(q);
      if (q < r) ranks_below[r] |= rank_bb(q);
      if (q >= r) ranks_from[r] |= rank_bb(q);
      if (q <= r) ranks_up_to[r] |= rank_bb(q);
    }
  }
  for (Square s = 0; s < 64; ++s) {
    int f = file_of(s), r = rank_of(s);
    white_front_span[s] = file_bb(f) & ranks_above[r];
    black_front_span[s] = file_bb(f) & ranks_below[r];
    // Covers the squares where an enemy pawn could block or capture; for e4, files d to f on ranks
    // 5 to 8. Relies on the adjacent_files and ranks tables built just above.
    white_passed_mask[s] = (file_bb(f) | adjacent_files[f]) & ranks_above[r];
    black_passed_mask[s] = (file_bb(f) | adjacent_files[f]) & ranks_below[r];
  }

  init_hash_keys();
  // The rooks are listed in the order of the right bits 1, 2, 4, 8.
  standard_castling_rules = make_castling_rules(sq::E1, sq::E8, {sq::H1, sq::A1, sq::H8, sq::A8});
}

void init_hash_keys() {
  // Restarting the generator makes a repeated call produce the same keys. Each key depends on its
  // place in the drawing order, so a draw added or moved changes those after it.
  generator_state = 1;
  zobrist_side = next_key();
  zobrist_castle[0] = 0;
  for (int bit : {1, 2, 4, 8}) zobrist_castle[bit] = next_key();
  // Combined rights are the XOR of their single keys, so zobrist_castle[5] is [1] ^ [4] and
  // dropping one right is a single XOR. Single-bit entries are rewritten with their own value.
  for (int rights = 1; rights < 16; ++rights) {
    uint64_t key = 0;
    for (int bit : {1, 2, 4, 8})
      if (rights & bit) key ^= zobrist_castle[bit];
    zobrist_castle[rights] = key;
  }
  // Codes 0 and 8 name no piece but still use up 64 draws each; skipping them would shift later
  // keys.
  for (int code = 0; code < 16; ++code)
    for (Square s = 0; s < 64; ++s) zobrist_piece[code][s] = next_key();
  for (int file = 0; file < 8; ++file) zobrist_ep[file] = next_key();
  for (const Color c : {WHITE, BLACK}) {
    // Copies the single-right keys, so zobrist_castle must be complete by now.
    zobrist_castle_file[c][7] = zobrist_castle[c == WHITE ? WHITE_OO : BLACK_OO];
    zobrist_castle_file[c][0] = zobrist_castle[c == WHITE ? WHITE_OOO : BLACK_OOO];
    for (int file = 1; file < 7; ++file) zobrist_castle_file[c][file] = next_key();
  }
}

}  // namespace board
