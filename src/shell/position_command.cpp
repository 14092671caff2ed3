#include "shell/position_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/castling_field.h"
#include "board/history.h"
#include "board/hooks.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/setup.h"
#include "io/output.h"
#include "shell/blanks.h"
#include "shell/control_flags.h"
#include "shell/game_history.h"
#include "shell/options.h"
#include "shell/tablebase_calls.h"

namespace shell {

using namespace board;

int game_fullmove_number = 1;

namespace {

// Blanks, and the line end that a text built by the benchmark carries.
bool separates_words(char c) { return is_blank(c) || c == '\n' || c == '\r'; }

// Copies the next blank-delimited word of the text into word (cut to the buffer) and
// returns the text after it.  Blanks before the word are skipped, so fields separated by
// several blanks read the same as with one; at the end of the text the word is empty.
const char* next_word(const char* text, char (&word)[WORD_BUFFER_SIZE]) {
  while (separates_words(*text)) ++text;
  int length = 0;
  for (; *text && !separates_words(*text); ++text)
    if (length < WORD_BUFFER_SIZE - 1) word[length++] = *text;
  word[length] = '\0';
  return text;
}

// A halfmove or fullmove counter word: present unless the record ended or "moves" follows.
bool is_counter_word(const char* word) { return word[0] && std::strcmp(word, "moves") != 0; }

// A counter word as a number: digits only, saturated far above any counter's range; -1 for
// anything else (a sign, a letter, an empty word).
int64_t counter_value(const char* word) {
  constexpr int64_t SATURATED = int64_t(1) << 40;
  int64_t value = 0;
  for (const char* c = word; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = std::min(value * 10 + (*c - '0'), SATURATED);
  }
  return word[0] ? value : -1;
}

// The square of an en-passant field: exactly a file letter and a rank digit, or -1.
int square_of_field(const char* word) {
  if (word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8' || word[2]) return -1;
  return make_square(word[0] - 'a', word[1] - '1');
}

struct CastlingRow {
  const char* text;
  int rights;
};
constexpr CastlingRow CASTLING_ROWS[] = {
    {"KQkq", 15}, {"Qkq", 14}, {"Kkq", 13}, {"kq", 12}, {"KQq", 11}, {"Qq", 10},
    {"Kq", 9},    {"q", 8},    {"KQk", 7},  {"Qk", 6},  {"Kk", 5},   {"k", 4},
    {"KQ", 3},    {"Q", 2},    {"K", 1},    {"-", 0},
};

// The en-passant square counts only when a pawn of the side to move can take onto it, and
// only where a double push has just passed: on the sixth rank with White to move (the third
// with Black), empty, with the other side's pawn in front of it and its start square empty.
// Anything else would let a "capture" remove a pawn of the capturing side, and a plain push
// onto the square would be read as an en-passant capture.
bool ep_capture_possible(const Position& p, int square) {
  const int forward = p.white_to_move ? 8 : -8;  // from the square towards the pushed pawn's start
  const int pushed_pawn = p.white_to_move ? B_PAWN : W_PAWN;
  if (rank_of(square) != (p.white_to_move ? 5 : 2) || p.board[square] != EMPTY ||
      p.board[square - forward] != pushed_pawn || p.board[square + forward] != EMPTY)
    return false;
  const int file = file_of(square);
  if (p.white_to_move) {
    return (file != 0 && square - 9 >= 0 && p.board[square - 9] == W_PAWN) ||
           (file != 7 && square - 7 >= 0 && p.board[square - 7] == W_PAWN);
  }
  return (file != 0 && square + 7 < 64 && p.board[square + 7] == B_PAWN) ||
         (file != 7 && square + 9 < 64 && p.board[square + 9] == B_PAWN);
}

// Piece code of a FEN letter on square s, EMPTY for any other character.  A bishop's code
// follows the colour of its square.
int code_of_letter(char letter, Square s) {
  static constexpr char letters[] = "PNKRQBpnkrqb";
  static constexpr uint8_t codes[] = {W_PAWN, W_KNIGHT, W_KING, W_ROOK, W_QUEEN, W_LIGHT_BISHOP,
                                      B_PAWN, B_KNIGHT, B_KING, B_ROOK, B_QUEEN, B_LIGHT_BISHOP};
  const char* found = std::strchr(letters, letter);
  if (letter == '\0' || !found) return EMPTY;
  const int code = codes[found - letters];
  return kind_of(code) == LIGHT_BISHOP && is_dark(s) ? code + 1 : code;  // the dark-square kind
}

}  // namespace

int castling_rights_from_text(const char* text) {
  for (const CastlingRow& row : CASTLING_ROWS)
    if (std::strcmp(text, row.text) == 0) return row.rights;
  return -1;
}

void read_fen_board(Position& p, const char* word) {
  std::memset(p.board, 0, sizeof p.board);
  int rank = 7, file = 0;
  for (const char* c = word; *c; ++c) {
    if (file > 8) io::fatal_fen_error("FEN %s col: %d tra: %d\n", word, file, rank);
    if (file == 8 && *c != '/')
      io::fatal_fen_error("FEN %s col: %d tra: %d pez: %d\n", word, 8, rank, *c);
    if (*c == '/') {
      // A rank that ends short, or a ninth rank below the first.
      if (file < 8 || rank == 0) io::fatal_fen_error("FEN %s col: %d tra: %d\n", word, file, rank);
      --rank;
      file = 0;
      continue;
    }
    if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else {
      // The tests above keep the file on the board here.
      const Square s = make_square(file, rank);
      const int code = code_of_letter(*c, s);
      if (code == EMPTY) io::fatal_fen_error("FEN %s col:%d tra:%d pez:%d\n", word, file, rank, *c);
      p.board[s] = uint8_t(code);
      ++file;
    }
  }
  // The record ends where the first rank is full: not on a higher rank (fewer than eight
  // ranks), not short of the eighth file or beyond it.
  if (rank != 0 || file != 8) io::fatal_fen_error("FEN %s col: %d tra: %d\n", word, file, rank);
}

const char* read_fen(Position& p, const char* text) {
  char word[WORD_BUFFER_SIZE];
  text = next_word(text, word);
  clear_position(p);  // empty board part, zeroed stack with the sentinel below entry 1
  read_fen_board(p, word);

  text = next_word(text, word);
  if (std::strcmp(word, "w") != 0 && std::strcmp(word, "b") != 0)
    io::fatal_fen_error("FEN wb %s\n", word);
  p.white_to_move = word[0] == 'w';

  text = next_word(text, word);
  const int rights =
      chess960_option ? chess960_castling_from_text(p, word) : castling_rights_from_text(word);
  if (rights < 0) io::fatal_fen_error("FEN oo %s\n", word);
  p.state->castling = uint8_t(rights);

  text = next_word(text, word);
  p.state->ep_square = 0;
  if (std::strcmp(word, "-") != 0) {
    const int square = square_of_field(word);
    if (square < 0) io::fatal_fen_error("FEN ep %s\n", word);
    if (square != 0 && ep_capture_possible(p, square)) p.state->ep_square = uint8_t(square);
  }

  // The counters may be missing (an EPD-style record); "moves" then follows directly.
  const char* after = next_word(text, word);
  p.state->rule50 = 0;
  if (is_counter_word(word)) {
    const int64_t plies = counter_value(word);
    if (plies < 0) io::fatal_fen_error("FEN halfmove %s\n", word);
    p.state->rule50 = uint8_t(std::min<int64_t>(plies, RULE50_CEILING));
    text = after;
    after = next_word(text, word);
  }
  game_fullmove_number = 1;
  if (is_counter_word(word)) {
    const int64_t number = counter_value(word);
    if (number < 0 || number > INT32_MAX) io::fatal_fen_error("FEN fullmove %s\n", word);
    game_fullmove_number = std::max(1, int(number));
    text = after;
  }

  setup_position(p);
  p.key_history[p.key_count] = p.state->key;
  return text;
}

namespace {

// The record's counters after a move of the game: the fullmove number advances after
// Black's move, and the half-move clock, however long the game, stays where a fifty-move
// draw can be claimed.
void count_game_move(Position& p, bool black_moved) {
  if (black_moved && game_fullmove_number < INT32_MAX) ++game_fullmove_number;
  if (p.state->rule50 > RULE50_CEILING) p.state->rule50 = RULE50_CEILING;
  p.state->reversible_plies = std::min(p.state->reversible_plies, p.state->rule50);
}

// The protocol's null move "0000": the side to move passes, which it may not do in check.
// The rule-50 counter goes on, an en-passant square lapses.
void play_null_move(Position& p, const char* word) {
  if (in_check(p)) io::fatal_error("moves? %s\n", word);
  make_room_for_move(p);
  const bool black_moved = !p.white_to_move;
  make_null(p);
  count_game_move(p, black_moved);
}

}  // namespace

void apply_move_list(Position& p, const char* text) {
  char word[WORD_BUFFER_SIZE];
  for (text = next_word(text, word); word[0]; text = next_word(text, word)) {
    // A move that is not legal here (one that leaves its own king in check too) ends the
    // program, as any word that names no move does.
    const LegalMoves legal = legal_moves(p);  // also the attack fields the null move needs
    if (std::strcmp(word, "0000") == 0) {
      play_null_move(p, word);
      continue;
    }
    const Move wanted = move_from_word(p, word);
    if (!wanted || !legal.contains(wanted)) io::fatal_error("moves? %s\n", word);
    make_room_for_move(p);
    const bool black_moved = !p.white_to_move;
    make_move_uncounted(p, wanted);
    count_game_move(p, black_moved);
  }
}

void position_command(Position& p, const char* text) {
  allow_triplebase_eval();

  char word[WORD_BUFFER_SIZE];
  const char* after = next_word(text, word);
  if (std::strcmp(word, "startpos") == 0) {
    read_fen(p, START_FEN);
    text = after;
  } else if (std::strcmp(word, "fen") == 0) {
    text = read_fen(p, after);
  }
  after = next_word(text, word);
  if (std::strcmp(word, "moves") == 0) apply_move_list(p, after);

  p.ply = 0;
  if (new_game_pending) reset_max_gain();
}

}  // namespace shell
