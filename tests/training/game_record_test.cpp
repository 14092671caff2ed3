// The game files of the training data: positions and games read back as they were written
// (castling rights and their rooks, Chess960 starts, en passant, the counters), and damaged
// files refused with their reason instead of a crash or an exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "../board/test_fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "nnue/training/game_record.h"

using namespace board;
using test_fen::TestPosition;

namespace {

std::vector<Move> sorted_legal_moves(Position& p) {
  const LegalMoves legal = legal_moves(p);
  std::vector<Move> list(legal.begin(), legal.end());
  std::sort(list.begin(), list.end());
  return list;
}

// A scratch path under the build's temporary directory, removed with the object.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(const std::string& name)
      : path((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string()) {
    std::filesystem::remove(path);
  }
  ~ScratchFile() { std::filesystem::remove(path); }
  std::vector<char> bytes() const {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::vector<char>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
};

const char* const ROUND_TRIP_FENS[] = {
    test_fen::START_FEN,
    test_fen::KIWIPETE_FEN,
    "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 37 80",               // one right each
    "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3",  // en passant, Black to take
    "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3",  // en passant, White to take
    "8/8/8/8/8/8/6k1/4K2R w K - 99 120",                  // the fifty-move counter at its edge
    // Chess960: rooks on b and g, a king on b with its rook on a, a king on g with one on h.
    "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
    "rk4r1/8/8/8/8/8/8/RK4R1 b GAga - 0 1",
    "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1",
    "2r1k1r1/8/8/8/8/8/8/2R1K1R1 w Cg - 5 9",             // White's c-rook, Black's g-rook only
};

TEST(PackedPosition, ReadsBackAsWritten) {
  std::vector<std::string> fens(std::begin(ROUND_TRIP_FENS), std::end(ROUND_TRIP_FENS));
  for (const int n : {0, 105, 333, 518, 959}) fens.push_back(test_fen::chess960_start_fen(n));
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    TestPosition original, copy;
    test_fen::set_fen(*original, fen);
    const training::PackedPosition packed = training::pack_position(*original, 42);
    std::string error;
    ASSERT_TRUE(training::unpack_position(packed, *copy, error)) << error;

    EXPECT_EQ(std::memcmp(original->board, copy->board, sizeof original->board), 0);
    EXPECT_EQ(original->white_to_move, copy->white_to_move);
    EXPECT_EQ(original->state->castling, copy->state->castling);
    EXPECT_EQ(original->state->ep_square, copy->state->ep_square);
    EXPECT_EQ(original->state->rule50, copy->state->rule50);
    // The key covers the rights and their rooks' files; the legal moves show that castling
    // goes with the same rooks to the same squares.
    EXPECT_EQ(original->state->key, copy->state->key);
    EXPECT_EQ(sorted_legal_moves(*original), sorted_legal_moves(*copy));
    for (int i = 0; i < CASTLING_RIGHTS; ++i) {
      if (original->state->castling & castling_bit(i)) {
        EXPECT_EQ(original->castling_rules.rook_from[i], copy->castling_rules.rook_from[i]) << i;
      }
    }
    EXPECT_EQ(training::packed_fullmove_number(packed), 42);
    const training::PackedPosition again = training::pack_position(*copy, 42);
    EXPECT_EQ(std::memcmp(packed.bytes, again.bytes, sizeof packed.bytes), 0);
  }
}

// The packed bytes of a position, changed at one byte.
struct DamagedPosition {
  const char* name;
  const char* fen;
  int byte;
  uint8_t value;  // written over that byte
  const char* reason;
};

const DamagedPosition DAMAGED_POSITIONS[] = {
    // The start position's first code (a1) in the low half of byte 8: a rook (3).
    {"UnknownPieceCode", test_fen::START_FEN, 8, 0x07 | 0x10, "piece code 7"},
    {"PawnOnFirstRank", test_fen::START_FEN, 8, 0x00 | 0x10, "a pawn on a1"},
    {"NoBlackKing", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 8, 0x55, "exactly one king"},
    {"CastlingRookWithoutItsKing", "4k3/8/8/8/8/8/4K3/R7 w - - 0 1", 8, 0x56, "castling rook on a1"},
    {"EnPassantWithoutPawns", test_fen::START_FEN, 24, sq::E3, "en-passant"},
    {"SideNotToMoveInCheck", "4k3/8/8/8/8/8/8/4K2r w - - 0 1", 24, 0x80 | 64, "not to move is in check"},
    {"ReservedByte", test_fen::START_FEN, 30, 1, "reserved"},
};

class DamagedPositions : public ::testing::TestWithParam<DamagedPosition> {};

TEST_P(DamagedPositions, AreRefusedWithTheirReason) {
  const DamagedPosition& c = GetParam();
  TestPosition original, copy;
  test_fen::set_fen(*original, c.fen);
  training::PackedPosition packed = training::pack_position(*original);
  packed.bytes[c.byte] = c.value;
  std::string error;
  EXPECT_FALSE(training::unpack_position(packed, *copy, error));
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(GameRecord, DamagedPositions, ::testing::ValuesIn(DAMAGED_POSITIONS),
                         [](const auto& info) { return std::string(info.param.name); });

// Random games that castle and take en passant whenever they can, with scores across the
// whole range, mate scores included.
std::vector<training::Game> random_games() {
  const std::string starts[] = {test_fen::START_FEN, test_fen::KIWIPETE_FEN, ROUND_TRIP_FENS[6], ROUND_TRIP_FENS[7],
                                test_fen::chess960_start_fen(105)};
  std::mt19937 random(27);
  std::vector<training::Game> games;
  for (int g = 0; g < 12; ++g) {
    TestPosition p;
    test_fen::set_fen(*p, starts[g % std::size(starts)]);
    training::Game game{training::pack_position(*p, 1 + g), training::GameResult(g % 3), {}};
    for (int ply = 0; ply < 120; ++ply) {
      const LegalMoves legal = legal_moves(*p);
      if (legal.empty()) break;
      Move m = legal.moves[random() % legal.count];
      for (const Move special : legal)
        if (is_castle(special) || is_en_passant(special)) m = special;
      const int16_t score = int16_t(int(random() % 60001) - 30000);
      game.moves.push_back({m, score});
      make_move_uncounted(*p, m);
    }
    games.push_back(game);
  }
  return games;
}

bool same_game(const training::Game& a, const training::Game& b) {
  if (std::memcmp(a.start.bytes, b.start.bytes, sizeof a.start.bytes) || a.result != b.result ||
      a.moves.size() != b.moves.size())
    return false;
  for (size_t i = 0; i < a.moves.size(); ++i)
    if (a.moves[i].move != b.moves[i].move || a.moves[i].score != b.moves[i].score) return false;
  return true;
}

TEST(GameFile, ReadsBackTheGamesOfEveryAppend) {
  const std::vector<training::Game> games = random_games();
  int castles = 0, en_passant = 0;
  for (const training::Game& g : games)
    for (const training::RecordedMove& m : g.moves) castles += is_castle(m.move), en_passant += is_en_passant(m.move);
  ASSERT_GT(castles, 4);
  ASSERT_GT(en_passant, 0);

  ScratchFile file("games");
  std::string error;
  const std::vector<training::Game> first(games.begin(), games.begin() + 5), rest(games.begin() + 5, games.end());
  ASSERT_TRUE(training::append_games(file.path, first, error)) << error;
  ASSERT_TRUE(training::append_games(file.path, rest, error)) << error;
  ASSERT_TRUE(training::append_games(file.path, {}, error)) << error;

  training::GameReader reader;
  ASSERT_TRUE(reader.open(file.path, error)) << error;
  training::Game read;
  size_t positions = 0;
  for (const training::Game& written : games) {
    ASSERT_TRUE(reader.next(read, error)) << error;
    EXPECT_TRUE(same_game(read, written)) << "game " << reader.games_read();
    positions += written.moves.size();
  }
  EXPECT_FALSE(reader.next(read, error));
  EXPECT_EQ(error, "");
  // About four bytes a position: the header, 36 bytes a game and 4 a move.
  EXPECT_EQ(reader.offset(), training::GAME_FILE_HEADER_BYTES + 36 * games.size() + 4 * positions);
  EXPECT_EQ(file.bytes().size(), reader.offset());
}

// A damaged copy of a file of two games.
struct DamagedFile {
  const char* name;
  // Keeps the first `keep` bytes of the second game (-1: all), then writes `value` at
  // `offset` from the file's start (-1: nothing).
  int keep;
  int offset;
  uint8_t value;
  bool opens;      // whether the header passes
  bool cut_short;  // the fault is the file ending inside a game
  bool framing;    // a fault of the bytes' framing, which skipping finds too
  const char* reason;
};

constexpr int SECOND_GAME = training::GAME_FILE_HEADER_BYTES + 32 + 4 * 3 + 4;
const DamagedFile DAMAGED_FILES[] = {
    {"WrongMagic", -1, 7, 'X', false, false, true, "wrong magic"},
    {"OtherVersion", -1, 8, 2, false, false, true, "version 2"},
    {"CutInsideAStartPosition", 20, -1, 0, true, true, true, "ends inside its start position"},
    {"CutInsideTheMoves", 32 + 6, -1, 0, true, true, true, "ends after 1 moves"},
    {"CutBeforeTheEndMark", 32 + 8, -1, 0, true, true, true, "ends after 2 moves"},
    // The second game's second move (Black's e7e5) made e7e4.
    {"IllegalMove", -1, SECOND_GAME + 32 + 4, sq::E4, true, false, false, "move 2 (e7e4"},
    {"ResultOutOfRange", -1, SECOND_GAME + 28, 3, true, false, true, "result code 3"},
};

class DamagedFiles : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedFiles, AreRefusedWithTheirReason) {
  const DamagedFile& c = GetParam();
  TestPosition p;
  test_fen::set_fen(*p, test_fen::START_FEN);
  const training::PackedPosition start = training::pack_position(*p);
  const auto move = [&](const char* text) { return training::RecordedMove{move_from_text(*p, text), 10}; };
  const training::Game first{start, training::GameResult::DRAW, {move("e2e4"), move("e7e5"), move("g1f3")}};
  const training::Game second{start, training::GameResult::WHITE_WINS, {move("d2d4"), move("e7e5"), move("d4e5")}};
  ScratchFile file("damaged");
  std::string error;
  ASSERT_TRUE(training::append_games(file.path, {first, second}, error)) << error;
  std::vector<char> bytes = file.bytes();
  if (c.keep >= 0) bytes.resize(SECOND_GAME + c.keep);
  if (c.offset >= 0) bytes[c.offset] = char(c.value);
  file.write(bytes);

  training::GameReader reader;
  training::Game game;
  ASSERT_EQ(reader.open(file.path, error), c.opens) << error;
  if (c.opens) {
    ASSERT_TRUE(reader.next(game, error)) << error;
    EXPECT_TRUE(same_game(game, first));
    EXPECT_FALSE(reader.next(game, error));
    EXPECT_NE(error.find("game 2 at byte " + std::to_string(SECOND_GAME)), std::string::npos) << error;
    // Whole games before the fault are what a resumed run keeps.
    EXPECT_EQ(reader.offset(), uint64_t(SECOND_GAME));
    EXPECT_EQ(reader.cut_short(), c.cut_short);
  }
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;

  // Counting the games without checking them finds the same faults of the framing.
  training::GameReader counter;
  uint64_t moves = 0, games = 0;
  std::string count_error;
  if (counter.open(file.path, count_error))
    while (counter.skip(moves, count_error)) ++games;
  EXPECT_EQ(count_error.empty(), !c.framing) << count_error;
  EXPECT_EQ(games, !c.opens ? 0u : c.framing ? 1u : 2u);
  EXPECT_EQ(counter.cut_short(), c.cut_short);
  // Nothing is appended to a file that is not a game file.
  if (!c.opens) {
    EXPECT_FALSE(training::append_games(file.path, {first}, error));
  }
}

INSTANTIATE_TEST_SUITE_P(GameRecord, DamagedFiles, ::testing::ValuesIn(DAMAGED_FILES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
