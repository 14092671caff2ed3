// One self-play game of the training data: its opening, every move searched with a budget
// of nodes and recorded with the search's score, and its end by the rules, the tablebases
// or adjudication.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"
#include "nnue/training/game_end.h"
#include "nnue/training/game_record.h"

namespace datagen {

struct SelfPlaySettings {
  uint64_t seed = 1;
  uint64_t nodes = 5000;
  int random_plies = 8;
  std::vector<std::string> openings;  // FEN records; empty: the start position
  // The most men the registered TotalBases know (tablebase_men counts); 0: none.
  int tablebase_men = 0;
};

// A game is refused before its first recorded move when its opening leaves a side ahead by
// more than this by the search (it would teach nothing but a foregone result).
constexpr int DECIDED_OPENING_SCORE = 1000;
// Openings drawn for one game before the generator gives up (an openings file of decided
// positions, or of positions the random moves mate or stalemate).
constexpr int MAX_OPENING_TRIES = 1000;

struct PlayedGame {
  training::Game game;
  training::Ending ending = training::Ending::NONE;
  uint64_t nodes = 0;     // searched, the opening's checks included
  uint32_t searches = 0;  // likewise
  uint32_t openings_refused = 0;
};

// Plays the game with this index: it depends on the settings and the index alone, since the
// search's tables are cleared first as for a new game.  game is the record it is played on
// (with its own state stack); search thread 0's record and the search's tables are used.
// False with a reason when no acceptable opening was found.
bool play_game(const SelfPlaySettings& settings, uint64_t index, board::Position& game, PlayedGame& played,
               std::string& error);

}  // namespace datagen
