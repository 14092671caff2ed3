// Test support for the evaluation suites: tables built once, positions from FEN text and
// their colour-mirrored twins.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "eval/init.h"

namespace eval_test {

using namespace board;

// The flag is a static inside an inline function, so all test files linked into one program share
// it: the first suite builds the tables and later calls return at once.
inline void init_tables_once() {
  static bool done = false;
  if (done) return;
  init_capture_scores();
  init_board_tables();
  eval::init_evaluation();
  done = true;
}

// Fills a position from FEN (placement, side, castling, en passant, rule-50 count; missing
// fields take their defaults) and sets it up.
inline void set_fen(Position& pos, const std::string& fen) {
  clear_position(pos);
  std::istringstream in(fen);
  // An extraction that runs out of text leaves its variable unchanged, which is how these initial
  // values survive for missing fields.
  std::string placement, side = "w", castling = "-", ep = "-";
  int rule50 = 0;
  in >> placement >> side >> castling >> ep >> rule50;
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') { --rank; file = 0; continue; }
    if (c >= '1' && c <= '8') { file += c - '0'; continue; }
    static const std::string letters = "PNKBRQ";
    // Runs parallel to letters. A bishop enters as LIGHT_BISHOP and is switched below if it stands
    // on a dark square, so 'B' on c1 ends as DARK_BISHOP and on f1 stays as it is.
    const int kinds[] = {PAWN, KNIGHT, KING, LIGHT_BISHOP, ROOK, QUEEN};
    int kind = kinds[letters.find(char(toupper(c)))];
    const Square s = make_square(file++, rank);
    if (kind == LIGHT_BISHOP && is_dark(s)) kind = DARK_BISHOP;
    pos.board[s] = uint8_t(kind | (islower(c) ? BLACK_BIT : 0));
  }
  pos.white_to_move = side == "w";
  int rights = 0;
  for (char c : castling) rights |= c == 'K' ? WHITE_OO : c == 'Q' ? WHITE_OOO : c == 'k' ? BLACK_OO : c == 'q' ? BLACK_OOO : 0;
  pos.state->castling = uint8_t(rights);
  // 0 means that there is no en passant square, as fen_of assumes too; "e3" becomes make_square(4,
  // 2).
  pos.state->ep_square = ep == "-" ? 0 : uint8_t(make_square(ep[0] - 'a', ep[1] - '1'));
  pos.state->rule50 = uint8_t(rule50);
  // Comes last because it works from the board and state filled above; it also evaluates, so tests
  // can read state->eval straight away.
  setup_position(pos);
}

// The same position with ranks mirrored, colours and the side to move exchanged.
inline std::string mirrored_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side = "w", castling = "-", ep = "-";
  int rule50 = 0;
  in >> placement >> side >> castling >> ep >> rule50;
  std::string ranks[8];
  int r = 0;
  for (char c : placement) {
    if (c == '/') { ++r; continue; }
    ranks[r] += isalpha(c) ? char(isupper(c) ? tolower(c) : toupper(c)) : c;
  }
  std::string out;
  // ranks[0] holds the eighth rank, so joining from index 7 down flips the board:
  // "4k3/8/8/8/8/8/4P3/4K3" becomes "4k3/4p3/8/8/8/8/8/4K3".
  for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
  std::string rights;
  for (char c : castling) rights += c == '-' ? '-' : char(isupper(c) ? tolower(c) : toupper(c));
  std::string sorted;
  // Swapping case upsets the usual order ("Kq" has become "kQ"), so the letters are picked again
  // in KQkq order, giving "Qk".
  for (char c : std::string("KQkq")) if (rights.find(c) != std::string::npos) sorted += c;
  if (sorted.empty()) sorted = "-";
  // The rank digit is reflected: for "e3", '1' + '8' - '3' is '6', giving "e6".
  std::string mep = ep == "-" ? "-" : std::string{ep[0], char('1' + '8' - ep[1])};
  return out + " " + (side == "w" ? "b" : "w") + " " + sorted + " " + mep + " " + std::to_string(rule50);
}

// FEN of a set-up position (rule-50 count included, no move number).
inline std::string fen_of(const Position& pos) {
  std::string out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int c = pos.board[make_square(file, rank)];
      if (!c) { ++empty; continue; }
      if (empty) out += char('0' + empty);
      empty = 0;
      // Indexed by piece kind, so the string must follow the numeric order of the kinds; B appears
      // twice, for the light and the dark bishop.
      const char letter = " PNKBBRQ"[kind_of(c)];
      out += color_of(c) == BLACK ? char(tolower(letter)) : letter;
    }
    if (empty) out += char('0' + empty);
    if (rank) out += '/';
  }
  const PositionState& st = *pos.state;
  out += pos.white_to_move ? " w " : " b ";
  std::string rights;
  if (st.castling & WHITE_OO) rights += 'K';
  if (st.castling & WHITE_OOO) rights += 'Q';
  if (st.castling & BLACK_OO) rights += 'k';
  if (st.castling & BLACK_OOO) rights += 'q';
  out += rights.empty() ? "-" : rights;
  out += ' ';
  out += st.ep_square ? std::string{char('a' + file_of(st.ep_square)), char('1' + rank_of(st.ep_square))} : "-";
  return out + " " + std::to_string(st.rule50);
}

// A position with its own state stack, set up from FEN.
struct TestPosition {
  Position pos{};
  PositionState* stack = allocate_state_stack();
  explicit TestPosition(const std::string& fen = "") {
    // Must precede set_fen, which writes through pos.state. With an empty FEN the stack is
    // attached but the position is not set up.
    attach_state_stack(pos, stack);
    if (!fen.empty()) set_fen(pos, fen);
  }
  ~TestPosition() { std::free(stack); }
  TestPosition(const TestPosition&) = delete;
  TestPosition& operator=(const TestPosition&) = delete;
};

// The positions of a test-data EPD file (first four FEN fields; comment lines skipped).
inline std::vector<std::string> epd_positions(const std::string& file) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(QUARNEL_DATA_DIR) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line.substr(0, line.find(';')));
    std::string placement, side, castling, ep;
    // Lines with fewer than four fields are dropped, and a file that cannot be opened yields an
    // empty vector.
    if (words >> placement >> side >> castling >> ep) fens.push_back(placement + " " + side + " " + castling + " " + ep);
  }
  return fens;
}

class EvalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_tables_once(); }
};

}  // namespace eval_test
