#include "openings.h"

#include <fstream>
#include <sstream>

#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/see.h"
#include "io/output.h"
#include "shell/options.h"
#include "shell/position_command.h"

namespace datagen {

using namespace board;

namespace {

// The first fields of an EPD line as a FEN record: placement, side, castling and the
// en-passant square, and the two counters when they follow (an EPD line's operations,
// "bm e4;", do not count).
std::string fen_of_epd_line(const std::string& line) {
  std::istringstream words(line);
  std::string field, fen;
  for (int i = 0; i < 6 && words >> field; ++i) {
    const bool counter = field.find_first_not_of("0123456789") == std::string::npos;
    if (i >= 4 && !counter) break;
    fen += (i ? " " : "") + field;
  }
  return fen;
}

bool is_chess960_field(const std::string& fen) {
  std::istringstream words(fen);
  std::string field;
  for (int i = 0; i < 3; ++i) words >> field;
  return shell::castling_rights_from_text(field.c_str()) < 0;
}

// The engine's set-up ends the program on a position it refuses; while the openings are
// checked, its fatal messages come back here instead.
struct RefusedPosition {};
[[noreturn]] void refuse_position(int) { throw RefusedPosition{}; }

// Material values for the question whether a capture can lose anything: none when the
// victim is worth as much as the piece that takes it.
constexpr int kind_value[8] = {0, 1, 3, 1000, 3, 3, 5, 9};

template <Color Us>
bool loses_material(const Position& p, Move m) {
  const int mover = kind_of(p.board[move_from(m)]);
  if (is_castle(m) || is_en_passant(m) || mover == KING) return false;
  const int victim = p.board[move_to(m)];
  if (victim && kind_value[kind_of(victim)] >= kind_value[mover]) return false;
  return !see_ok<Us>(p, m);
}

}  // namespace

bool read_openings(const std::string& path, std::vector<std::string>& fens, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the openings file " + path;
    return false;
  }
  std::vector<PositionState> stack(STATE_STACK_SIZE);
  Position scratch{};  // zeroed: the set-up evaluates it with thread 0's tables
  attach_state_stack(scratch, stack.data());
  io::set_fatal_handler(refuse_position);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string fen = fen_of_epd_line(line);
    if (fen.empty() || fen[0] == '#') continue;
    try {
      set_up_opening(scratch, fen);
    } catch (const RefusedPosition&) {
      error = path + " line " + std::to_string(number) + ": not a position the engine accepts (" + fen + ")";
      io::set_fatal_handler(nullptr);
      return false;
    }
    fens.push_back(fen);
  }
  io::set_fatal_handler(nullptr);
  if (fens.empty()) error = path + " holds no position";
  return !fens.empty();
}

int set_up_opening(Position& game, const std::string& fen) {
  shell::chess960_option = is_chess960_field(fen);
  shell::read_fen(game, fen.c_str());
  shell::chess960_option = false;
  return shell::game_fullmove_number;
}

bool play_random_moves(Position& game, int plies, GameRandom& random, int& fullmove_number) {
  for (int ply = 0; ply < plies; ++ply) {
    LegalMoves legal = legal_moves(game);
    Move* const moves = legal.moves;
    int n = legal.count;
    if (n == 0) return false;
    Move m = 0;
    while (n > 0) {
      const int k = int(random.below(uint64_t(n)));
      m = moves[k];
      const bool loses = game.white_to_move ? loses_material<WHITE>(game, m) : loses_material<BLACK>(game, m);
      if (!loses) break;
      moves[k] = moves[--n];  // drawn again from the others; the last drawn stays if all lose
    }
    if (!game.white_to_move) ++fullmove_number;
    make_move_uncounted(game, m);
  }
  return true;
}

}  // namespace datagen
