// Test helper: builds the board tables once and sets a position up from a FEN record, for the
// board tests and the perft benchmark (which cannot use the shell's FEN reader).
#pragma once

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/castling_field.h"
#include "board/history.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "eval/piece_square.h"

namespace test_fen {

inline void init_board_once() {
  static const bool done = [] {
    board::init_capture_scores();
    board::init_board_tables();
    eval::build_piece_square_table();
    board::reset_history();
    board::reset_max_gain();
    return true;
  }();
  (void)done;
}

inline const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
inline const char* const KIWIPETE_FEN =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A Position with its own state stack, freed with it.
struct TestPosition {
  std::unique_ptr<board::Position> pos = std::make_unique<board::Position>();
  std::vector<board::PositionState> stack =
      std::vector<board::PositionState>(board::STATE_STACK_SIZE);
  TestPosition() {
    init_board_once();
    board::attach_state_stack(*pos, stack.data());
  }
  board::Position& operator*() { return *pos; }
  board::Position* operator->() { return pos.get(); }
};

inline board::Square parse_square(const std::string& text) {
  if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8')
    return -1;
  return board::make_square(text[0] - 'a', text[1] - '1');
}

// Fills board[], the side to move, castling rights, the en-passant square (kept only when a
// pawn of the side to move can capture onto it) and the rule-50 count, then sets up.
// Missing trailing fields take their defaults.
inline void set_fen(board::Position& p, const std::string& fen) {
  using namespace board;
  clear_position(p);
  std::istringstream in(fen);
  std::string placement, side = "w", castling = "-", ep = "-";
  int rule50 = 0;
  in >> placement >> side >> castling >> ep >> rule50;

  int rank = 7, file = 0;
  for (const char c : placement) {
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      static const std::string letters = "pnkbrq";
      static const int kinds[] = {PAWN, KNIGHT, KING, LIGHT_BISHOP, ROOK, QUEEN};
      const size_t index = letters.find(char(std::tolower(c)));
      if (index == std::string::npos || file > 7 || rank < 0) continue;
      const Square s = make_square(file++, rank);
      int kind = kinds[index];
      if (kind == LIGHT_BISHOP && is_dark(s)) kind = DARK_BISHOP;
      p.board[s] = uint8_t(kind | (std::islower(c) ? BLACK_BIT : 0));
    }
  }
  p.white_to_move = side != "b";

  // "KQkq" letters, or a Chess960 field naming the rooks' files (Shredder-FEN, "HAha"),
  // read as the engine reads it with UCI_Chess960 on.
  int rights = 0;
  if (castling.find_first_of("ABCDEFGHabcdefgh") != std::string::npos) {
    rights = board::chess960_castling_from_text(p, castling.c_str());
    if (rights < 0) throw std::invalid_argument("castling field " + castling);
  } else {
    for (const char c : castling) {
      if (c == 'K') rights |= WHITE_OO;
      if (c == 'Q') rights |= WHITE_OOO;
      if (c == 'k') rights |= BLACK_OO;
      if (c == 'q') rights |= BLACK_OOO;
    }
  }
  p.state->castling = uint8_t(rights);

  const Square ep_square = parse_square(ep);
  p.state->ep_square = 0;
  if (ep_square > 0) {
    const int our_pawn = p.white_to_move ? W_PAWN : B_PAWN;
    const int behind = p.white_to_move ? -8 : 8;
    for (const int side_step : {-1, 1}) {
      const int f = file_of(ep_square) + side_step;
      if (f >= 0 && f < 8 && p.board[ep_square + behind + side_step] == our_pawn)
        p.state->ep_square = uint8_t(ep_square);
    }
  }
  p.state->rule50 = uint8_t(rule50);
  setup_position(p);
}

// Chess960 start position number n (0-959, Scharnagl's numbering: 518 is the standard one)
// as a FEN record with a Shredder-FEN castling field ("HAha" for 518).
inline std::string chess960_start_fen(int n) {
  std::string rank(8, ' ');
  auto free_square = [&](int k) {  // the k-th empty file, counting from 0
    for (int file = 0; file < 8; ++file)
      if (rank[file] == ' ' && k-- == 0) return file;
    return -1;
  };
  rank[2 * (n % 4) + 1] = 'B';
  n /= 4;
  rank[2 * (n % 4)] = 'B';
  n /= 4;
  rank[free_square(n % 6)] = 'Q';
  n /= 6;
  static const int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                     {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  const int second = free_square(knights[n][1]);  // placed first: the first keeps its index
  rank[second] = 'N';
  rank[free_square(knights[n][0])] = 'N';
  const int a_rook = free_square(0);
  rank[a_rook] = 'R';
  rank[free_square(0)] = 'K';
  const int h_rook = free_square(0);
  rank[h_rook] = 'R';
  std::string lower = rank;
  for (char& c : lower) c = char(std::tolower(c));
  const char h = char('A' + h_rook), a = char('A' + a_rook);
  return lower + "/pppppppp/8/8/8/8/PPPPPPPP/" + rank + " w " + h + a + char(std::tolower(h)) +
         char(std::tolower(a)) + " - 0 1";
}

// One line of a perft EPD file: "FEN;D1 n;D2 n;...".
struct PerftCase {
  std::string fen;
  std::vector<uint64_t> counts;  // counts[d - 1] for depth d
};

inline bool parse_perft_line(const std::string& line, PerftCase& out) {
  if (line.empty() || line[0] == '#') return false;
  std::istringstream in(line);
  std::string field;
  if (!std::getline(in, out.fen, ';')) return false;
  out.counts.clear();
  while (std::getline(in, field, ';')) {
    std::istringstream depth_field(field);
    std::string depth;
    uint64_t count = 0;
    if (depth_field >> depth >> count && depth.size() >= 2 && depth[0] == 'D')
      out.counts.push_back(count);
  }
  return !out.counts.empty();
}

// Coordinate text of a move: "e2e4", "e7e8q"; flags are not shown except the promotion.
inline std::string move_text(uint32_t m) {
  std::string text;
  for (const board::Square s : {board::move_from(m), board::move_to(m)}) {
    text += char('a' + board::file_of(s));
    text += char('1' + board::rank_of(s));
  }
  if (board::is_promotion(m)) text += "..nbrq"[board::move_flag(m) - 2];
  return text;
}

inline std::vector<uint32_t> entries(const board::ScoredMove* begin, const board::ScoredMove* end) {
  return std::vector<uint32_t>(begin, end);
}

// The legal moves of the side to move, by the engine's own test: generate, make, and reject
// the move when the mover's king is attacked afterwards.  Leaves the attack fields valid.
inline std::vector<board::Move> legal_moves(board::Position& p) {
  using namespace board;
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all(p, list);
  std::vector<Move> legal;
  for (const ScoredMove* e = list; e != end; ++e) {
    const Move m = Move(*e & MOVE_MASK);
    const bool white = p.white_to_move;
    make_move_uncounted(p, m);
    compute_attacks(p);
    const Bitboard king = white ? p.piece_bb[W_KING] : p.piece_bb[B_KING];
    if (!((white ? p.state->black_attacks : p.state->white_attacks) & king)) legal.push_back(m);
    unmake_move_by_side(p, m);
  }
  compute_attacks(p);
  return legal;
}

// The move of the list with this text ("e1g1", "e7e8n"), or 0.
inline board::Move find_move(const board::ScoredMove* begin, const board::ScoredMove* end,
                             const std::string& text) {
  for (const board::ScoredMove* e = begin; e != end; ++e)
    if (move_text(*e) == text) return board::Move(*e & board::MOVE_MASK);
  return 0;
}

// Reads every case of a perft EPD file of the test data.
inline std::vector<PerftCase> read_perft_file(const std::string& path) {
  std::vector<PerftCase> cases;
  std::ifstream in(path);
  std::string line;
  PerftCase c;
  while (std::getline(in, line))
    if (parse_perft_line(line, c)) cases.push_back(c);
  return cases;
}

}  // namespace test_fen
