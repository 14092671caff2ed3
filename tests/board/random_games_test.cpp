// Seeded random games, in standard chess and in Chess960: after every move the incremental
// key, pawn key, material and piece-square sum equal a from-scratch derivation, and unmaking
// the move restores the record, and the board's legal-move list is that of making every move.
// And what makes a move count for the search.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/attacks.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/setup.h"
#include "test_fen.h"

using namespace board;

namespace {

// The parts of the record that make and unmake must hand back unchanged.
struct Snapshot {
  uint8_t board[64];
  Bitboard piece_bb[16];
  Bitboard occupied, occupied_r90, occupied_a8h1, occupied_a1h8;
  uint8_t white_to_move, white_king_sq, black_king_sq, ply;
  int64_t key_count;
  const PositionState* state;
  unsigned char state_fields[STATE_MOVE_COPY];  // key ... captured of the current entry

  explicit Snapshot(const Position& p)
      : occupied(p.occupied),
        occupied_r90(p.occupied_r90),
        occupied_a8h1(p.occupied_a8h1),
        occupied_a1h8(p.occupied_a1h8),
        white_to_move(p.white_to_move),
        white_king_sq(p.white_king_sq),
        black_king_sq(p.black_king_sq),
        ply(p.ply),
        key_count(p.key_count),
        state(p.state) {
    std::memcpy(board, p.board, sizeof board);
    std::memcpy(piece_bb, p.piece_bb, sizeof piece_bb);
    std::memcpy(state_fields, p.state, sizeof state_fields);
  }
};

void expect_same(const Snapshot& a, const Snapshot& b, const std::string& where) {
  EXPECT_EQ(std::memcmp(a.board, b.board, sizeof a.board), 0) << where << ": board";
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(a.piece_bb[i], b.piece_bb[i]) << where << ": piece_bb " << i;
  EXPECT_EQ(a.occupied, b.occupied) << where;
  EXPECT_EQ(a.occupied_r90, b.occupied_r90) << where;
  EXPECT_EQ(a.occupied_a8h1, b.occupied_a8h1) << where;
  EXPECT_EQ(a.occupied_a1h8, b.occupied_a1h8) << where;
  EXPECT_EQ(a.white_to_move, b.white_to_move) << where;
  EXPECT_EQ(a.white_king_sq, b.white_king_sq) << where;
  EXPECT_EQ(a.black_king_sq, b.black_king_sq) << where;
  EXPECT_EQ(a.ply, b.ply) << where;
  EXPECT_EQ(a.key_count, b.key_count) << where;
  EXPECT_EQ(a.state, b.state) << where;
  EXPECT_EQ(std::memcmp(a.state_fields, b.state_fields, sizeof a.state_fields), 0)
      << where << ": state entry";
}

void expect_derived(const Position& p, const std::string& where) {
  const DerivedState d = derive_state(p);
  EXPECT_EQ(p.state->key, d.key) << where << ": key";
  EXPECT_EQ(p.state->pawn_key, d.pawn_key) << where << ": pawn_key";
  EXPECT_EQ(p.state->material, d.material) << where << ": material";
  EXPECT_EQ(p.state->pst, d.pst) << where << ": pst";
  EXPECT_EQ(p.key_history[p.key_count], p.state->key) << where << ": key history";
}

struct Played {
  int moves = 0, castlings = 0;
};

// Plays a seeded random game from the start position each seed picks, checking every move.
template <class StartOf>
Played play_random_games(unsigned games, StartOf start_of) {
  test_fen::TestPosition pos;
  Played played;
  for (unsigned seed = 1; seed <= games; ++seed) {
    std::mt19937 rng(seed);
    const std::string fen = start_of(seed, rng);
    test_fen::set_fen(*pos, fen);
    for (int ply = 0; ply < 200 && pos->state->rule50 < 100; ++ply) {
      const std::vector<Move> legal = test_fen::legal_moves(*pos);
      // The board's own list, from pins and attacked squares, agrees with making every move.
      const LegalMoves listed = legal_moves(*pos);
      EXPECT_EQ(std::vector<Move>(listed.begin(), listed.end()), legal)
          << "seed " << seed << " ply " << ply << " from " << fen;
      if (legal.empty()) break;
      const Move m = legal[rng() % legal.size()];
      const std::string where = "seed " + std::to_string(seed) + " ply " + std::to_string(ply) +
                                " " + test_fen::move_text(m) + " from " + fen;
      const Snapshot before(*pos);
      make_move_uncounted(*pos, m);
      expect_derived(*pos, where);
      compute_attacks(*pos);
      unmake_move_by_side(*pos, m);
      expect_same(before, Snapshot(*pos), where);
      make_move_uncounted(*pos, m);
      ++played.moves;
      played.castlings += is_castle(m);
      if (::testing::Test::HasFailure()) return played;
    }
  }
  return played;
}

TEST(RandomGames, IncrementalStateAndUnmake) {
  std::vector<std::string> starts = {test_fen::START_FEN, test_fen::KIWIPETE_FEN};
  const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/perft.epd");
  for (size_t i = 0; i < cases.size(); i += 4) starts.push_back(cases[i].fen);
  const Played played = play_random_games(
      600, [&](unsigned seed, std::mt19937&) { return starts[seed % starts.size()]; });
  EXPECT_GT(played.moves, 10000);
}

// Chess960: random start positions, and the positions of the perft file that keep castling
// rights with pieces between king and rook, a rook on the king's destination and the like.
TEST(RandomGames, Chess960IncrementalStateAndUnmake) {
  const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/fischer.epd");
  const Played played = play_random_games(600, [&](unsigned seed, std::mt19937& rng) {
    return seed % 2 ? test_fen::chess960_start_fen(int(rng() % 960))
                    : cases[rng() % cases.size()].fen;
  });
  EXPECT_GT(played.moves, 10000);
  EXPECT_GT(played.castlings, 50);
}

}  // namespace
