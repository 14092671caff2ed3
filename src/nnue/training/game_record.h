// The training data format: whole self-play games, each a packed start position, then
// every move with the search's score of the position it was played from, then the game's
// result.  About 4 bytes a position.  Written by quarnel-datagen, read by quarnel-train.
//
// File: a 16-byte header, then games back to back.
//   offset  size  field
//        0     8  magic "QRNLGAME"
//        8     4  format version (GAME_FILE_VERSION), little-endian
//       12     4  zero
// Game:
//   32 bytes  the start position (PackedPosition below)
//   4 bytes   per move: the move (uint16, the engine's move code: to in bits 0-5, from in
//             6-11, flag in 12-14, as board/types.h), then the score (int16) of the
//             position the move was played from, side to move's view, in the engine's
//             centipawns; mate scores as the search gives them (beyond +-25000)
//   4 bytes   zero: the end of the game's moves (move code 0 is never a move)
// PackedPosition (32 bytes):
//        0     8  occupancy, bit s set when square s (a1 = 0) holds a piece, little-endian
//        8    16  one 4-bit code per occupied square in ascending square order, the first
//                 in the low half of byte 8: colour * 8 + kind, kinds pawn 0, knight 1,
//                 bishop 2, rook 3, queen 4, king 5, and 6 for a rook that still has its
//                 castling right (which gives Chess960 starts their castling files)
//       24     1  bit 7: black to move; bits 0-6: the en-passant square, 64 for none
//       25     1  the half-move clock
//       26     2  the full-move number, little-endian
//       28     1  the game's result from White's view: 0 loss, 1 draw, 2 win
//       29     3  zero
// A file is appended a whole game at a time, so a run that is killed leaves whole games.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/position.h"

namespace training {

constexpr char GAME_FILE_MAGIC[8] = {'Q', 'R', 'N', 'L', 'G', 'A', 'M', 'E'};
constexpr uint32_t GAME_FILE_VERSION = 1;
constexpr int GAME_FILE_HEADER_BYTES = 16;

enum class GameResult : uint8_t { BLACK_WINS = 0, DRAW = 1, WHITE_WINS = 2 };

struct PackedPosition {
  uint8_t bytes[32];
};

struct RecordedMove {
  board::Move move;
  int16_t score;  // of the position the move was played from, side to move's view
};

struct Game {
  PackedPosition start;
  GameResult result;
  std::vector<RecordedMove> moves;
};

// The position as a PackedPosition (the result byte zero), with the game's full-move number
// (the position record does not keep one).
PackedPosition pack_position(const board::Position& p, int fullmove_number = 1);
// Sets p (a record with its state stack) up as the packed position, castling rules from the
// castling rooks (a Chess960 game's when they or the king stand off the standard squares);
// false with a reason, and p unspecified, when the bytes describe no valid position.  Needs
// the board tables (board::init_board_tables).  The set-up runs board::setup_evaluate_hook,
// which is the evaluation (on thread 0's caches) once the evaluation's tables are built:
// readers on several threads leave it at its default, compute_attacks.
bool unpack_position(const PackedPosition& packed, board::Position& p, std::string& error);
int packed_fullmove_number(const PackedPosition& packed);

// Appends the games to the file (created with its header when missing or empty) in one
// write.  False with a reason on any failure; a file that is not a game file is left as it
// is, and a game holding a code that is no move is refused before anything is written.
bool append_games(const std::string& path, const std::vector<Game>& games, std::string& error);

// Reads a file game by game.  A file that is not a game file (wrong magic or version), a
// game cut short, or a move that is not legal where it stands is refused with a reason.
// Needs what unpack_position needs.
class GameReader {
 public:
  GameReader();
  ~GameReader();
  GameReader(const GameReader&) = delete;
  GameReader& operator=(const GameReader&) = delete;
  bool open(const std::string& path, std::string& error);
  // The next game into game (its start with the result byte zero, the result in
  // game.result): false at the end of the file (error empty) or on a fault (error says
  // which, with the game's number and byte offset); every call after a fault fails alike.
  bool next(Game& game, std::string& error);
  // The next game's framing only (its start position's length, result code and end mark),
  // without setting its position up or checking its moves: for counting what a large file
  // holds.  The moves it has in moves; false and faults as next.
  bool skip(uint64_t& moves, std::string& error);
  // The last fault was the file ending inside a game (a run stopped in the middle of a
  // write): the games before it are whole.
  bool cut_short() const { return cut_short_; }
  // The bytes of the header and of the whole games read so far: where the next game starts.
  uint64_t offset() const { return offset_; }
  uint64_t games_read() const { return games_read_; }

 private:
  // Clears error; false with the earlier fault (or no open file) in it.
  bool start_reading(std::string& error);
  // Records the fault of the game being read; returns false.
  bool fail(const std::string& reason, bool cut_short, std::string& error);

  std::FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  uint64_t games_read_ = 0;
  std::string fault_;
  bool cut_short_ = false;
  // The board on which each game is replayed to check its moves.
  std::unique_ptr<board::Position> position_;
  std::vector<board::PositionState> stack_;
};

}  // namespace training
