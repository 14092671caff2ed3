/*
 * Plays one game from a drawn opening to its end, recording every move with its score. Openings
 * are drawn again until one is neither over nor decided; after that each pass of the main loop
 * tests for an end, searches, records, adjudicates and makes the move. The random numbers come
 * from the seed and the game index.
 */
#include "self_play.h"

#include <algorithm>

#include "board/make_move.h"
#include "openings.h"
#include "search/engine_tables.h"
#include "search_move.h"
#include "shell/game_history.h"
#include "shell/position_command.h"
#include "tablebase/probe.h"

namespace datagen {

using namespace board;
using training::Ending;
using training::GameEnd;
using training::GameResult;

namespace {

// What ucinewgame forgets, so that no game depends on the games played before it.
void start_new_game() {
  search::clear_search_tables();
  search::reset_search_memory();
}

// The result the TotalBases give the current position, when they know it.
bool tablebase_ending(Position& game, int men_known, GameEnd& end) {
  // A position with castling rights left is not probed, however few men it has.
  if (men_known == 0 || game.state->castling || tablebase_men(game) > men_known) return false;
  int value = 0;
  if (!tablebase::probe_totalbase_ep(game, value)) return false;
  const bool white = game.white_to_move;
  end.ending = Ending::TABLEBASE;
  // The value is seen from the side to move: a win with Black to move makes the comparison false
  // and gives BLACK_WINS, a loss with Black to move makes it true and gives WHITE_WINS.
  end.result = value == tablebase::DRAW_VALUE ? GameResult::DRAW
               : (value == tablebase::WIN_VALUE) == white ? GameResult::WHITE_WINS
                                                          : GameResult::BLACK_WINS;
  return true;
}

// The range leaves out -32768, so a recorded score can be negated within 16 bits; -40000 is stored
// as -32767.
int16_t recorded_score(int score) { return int16_t(std::clamp(score, -32767, 32767)); }

}  // namespace

bool play_game(const SelfPlaySettings& settings, uint64_t index, Position& game, PlayedGame& played,
               std::string& error) {
  GameRandom random(settings.seed, index);
  played = PlayedGame{};
  int fullmove_number = 1;
  SearchAnswer answer{};
  // The opening: drawn until its exit position is neither over nor decided.  The search
  // that judges it is the first move's.
  for (;;) {
    if (played.openings_refused == MAX_OPENING_TRIES) {
      error = "game " + std::to_string(index) + ": no opening of " + std::to_string(MAX_OPENING_TRIES) +
              " tried left a game to play";
      return false;
    }
    // Cleared for each try, not just each game, because the search of a refused opening has
    // already written to the tables.
    start_new_game();
    const std::string& fen =
        settings.openings.empty() ? std::string(shell::START_FEN)
                                  : settings.openings[random.below(settings.openings.size())];
    fullmove_number = set_up_opening(game, fen);
    // Adds no ply or one, so with 8 random plies the recorded game begins after 8 or 9 and either
    // side may move first.
    const int plies = settings.random_plies + int(random.below(2));
    GameEnd end;
    // The cheap tests come before the search, and failing any of them counts the opening as
    // refused.
    if (play_random_moves(game, plies, random, fullmove_number) &&
        training::rules_ending(game).ending == Ending::NONE && !tablebase_ending(game, settings.tablebase_men, end)) {
      answer = search_move(game, settings.nodes);
      played.nodes += answer.nodes;
      ++played.searches;
      if (std::abs(answer.score) <= DECIDED_OPENING_SCORE) break;
    }
    ++played.openings_refused;
  }

  played.game.start = training::pack_position(game, fullmove_number);
  training::Adjudicator adjudicator;
  // The first pass reuses the answer of the opening's check, since the position has not changed
  // since that search.
  for (bool searched = true;; searched = false) {
    GameEnd end = training::rules_ending(game);
    if (end.ending == Ending::NONE) tablebase_ending(game, settings.tablebase_men, end);
    if (end.ending == Ending::NONE) {
      if (!searched) {
        answer = search_move(game, settings.nodes);
        played.nodes += answer.nodes;
        ++played.searches;
      }
      played.game.moves.push_back({answer.move, recorded_score(answer.score)});
      // The adjudicator gets White's view: 250 with Black to move goes in as -250. This has to
      // come before the move changes the side to move.
      end = adjudicator.add(game.white_to_move ? answer.score : -answer.score);
      shell::make_room_for_move(game);
      make_move_uncounted(game, answer.move);
    }
    // Tested after the move is made, so an adjudicated game keeps its last searched move in the
    // record.
    if (end.ending != Ending::NONE) {
      played.ending = end.ending;
      played.game.result = end.result;
      return true;
    }
  }
}

}  // namespace datagen
