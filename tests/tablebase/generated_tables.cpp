#include "generated_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "board/attacks.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/root_order.h"
#include "board/score_range.h"
#include "board/tables.h"
#include "board/types.h"
#include "io/processors.h"
#include "tablebase/generator/endgame_output.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"

namespace tb_test {

using namespace tablebase::gen;

namespace {
// Enough to keep the test quick without crowding a machine that runs other tests alongside:
// half the processors this process may use (taskset and container limits counted).
const int GENERATOR_THREADS = std::clamp(io::usable_processors() / 2, 1, 8);
}  // namespace

GeneratedTables::GeneratedTables(const std::vector<std::string>& endings, uint32_t block_unit) {
  std::vector<Material> wanted;
  for (const std::string& e : endings) {
    Material m;
    EXPECT_TRUE(parse_material(e, m)) << e;
    wanted.push_back(m);
  }
  solve_endings(set, wanted, GENERATOR_THREADS, nullptr);
  totalbase_dir = dir.path + "/total";
  triplebase_dir = dir.path + "/triple";
  // The TripleBase probe resolves captures and queen promotions through other tables, so
  // every TripleBase is written; a TotalBase probe reads only its own table.
  std::vector<const SolvedTable*> totalbases, triplebases;
  for (const auto& table : set.tables) {
    const Material& m = table->space.material;
    triplebases.push_back(table.get());
    if (men(m) == 3 || std::find(wanted.begin(), wanted.end(), m) != wanted.end() ||
        std::find(wanted.begin(), wanted.end(), colour_flipped(m)) != wanted.end())
      totalbases.push_back(table.get());
  }
  OutputOptions options;
  options.totalbase_root = totalbase_dir;
  options.triplebase_root = triplebase_dir;
  options.block_unit = block_unit;
  std::vector<WrittenFile> written;
  std::string error;
  EXPECT_TRUE(write_endings(set, totalbases, triplebases, options, GENERATOR_THREADS, written, error)) << error;
  install();
}

void GeneratedTables::install() const {
  testing::internal::CaptureStdout();
  tablebase::init_tablebases();
  tablebase::register_totalbase_directories(totalbase_dir);
  tablebase::load_triplebases(triplebase_dir);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
}

void set_from_board(board::Position& p, const EndgameBoard& b) {
  std::vector<PlacedPiece> pieces = {{board::W_KING, b.king[WHITE_SIDE]}, {board::B_KING, b.king[BLACK_SIDE]}};
  for (int i = 0; i < b.count; ++i) {
    int code = b.code[i];
    if (gen_kind(code) == GEN_BISHOP && board::is_dark(b.square[i])) code += 1;
    pieces.push_back({code, b.square[i]});
  }
  set_pieces(p, pieces, b.side == WHITE_SIDE);
}

EndgameBoard board_of_position(const board::Position& p) {
  EndgameBoard b{};
  b.side = p.white_to_move ? WHITE_SIDE : BLACK_SIDE;
  b.king[WHITE_SIDE] = p.white_king_sq;
  b.king[BLACK_SIDE] = p.black_king_sq;
  b.ep_file = -1;
  for (int s = 0; s < 64; ++s) {
    const int code = p.board[s];
    if (!code || board::kind_of(code) == board::KING) continue;
    if (b.count == MAX_GEN_PIECES) break;
    b.code[b.count] = uint8_t(board::kind_of(code) == board::DARK_BISHOP ? code - 1 : code);
    b.square[b.count++] = uint8_t(s);
  }
  return b;
}

namespace {

// Calls visit(value, board) for every legal position of the ending with the side to move, the
// board shown as the ending names it, until visit returns true.
void for_each_position(const EndgameSet& set, const char* ending, int side,
                       const std::function<bool(uint8_t, const EndgameBoard&)>& visit) {
  Material m;
  if (!parse_material(ending, m)) return;
  const bool flipped = !is_canonical(m);
  const SolvedTable* table = set.find(flipped ? colour_flipped(m) : m);
  if (!table) return;
  for (uint64_t node = 0; node < table->space.count; ++node) {
    const uint8_t v = table->value[node];
    if (v == VALUE_ILLEGAL) continue;
    EndgameBoard b = board_of(table->space, node);
    if (flipped) {
      // The ending was named from the other side: exchange the colours of the board.
      EndgameBoard c = b;
      c.side = uint8_t(b.side ^ 1);
      c.king[WHITE_SIDE] = uint8_t(b.king[BLACK_SIDE] ^ 56);
      c.king[BLACK_SIDE] = uint8_t(b.king[WHITE_SIDE] ^ 56);
      for (int i = 0; i < b.count; ++i) c.code[i] = uint8_t(b.code[i] ^ 8), c.square[i] = uint8_t(b.square[i] ^ 56);
      b = c;
    }
    if (b.side == side && visit(v, b)) return;
  }
}

}  // namespace

bool find_position(const EndgameSet& set, const char* ending, int side,
                   const std::function<bool(uint8_t, const EndgameBoard&)>& pick, EndgameBoard& found,
                   uint64_t n) {
  bool done = false;
  for_each_position(set, ending, side, [&](uint8_t v, const EndgameBoard& b) {
    if (!pick(v, b) || n-- > 0) return false;
    found = b;
    return done = true;
  });
  return done;
}

std::string play_to_mate(const EndgameSet& set, const char* ending, int games, unsigned seed) {
  std::mt19937 rng(seed);
  board::Position& p = scratch_position();
  uint64_t wins = 0;
  for_each_position(set, ending, WHITE_SIDE, [&](uint8_t v, const EndgameBoard&) {
    wins += is_win(v);
    return false;
  });
  for (int game = 0; game < games; ++game) {
    EndgameBoard start;
    if (!find_position(set, ending, WHITE_SIDE, [](uint8_t v, const EndgameBoard&) { return is_win(v); },
                       start, rng() % wins))
      return "no won start";
    set_from_board(p, start);
    const int distance = (plies_to_mate(lookup_value(set, start)) + 1) / 2;
    std::string moves_played;
    for (int move = 1;; ++move) {
      const int left = (plies_to_mate(lookup_value(set, board_of_position(p))) + 1) / 2;
      board::Move best = 0;
      testing::internal::CaptureStdout();
      const bool settled = tablebase::root_tablebase_probe(p, best);
      std::fflush(stdout);
      testing::internal::GetCapturedStdout();
      if (!settled) return "no root move after" + moves_played;
      if (!board::legal_moves(p).contains(best)) return "illegal root move";
      board::make_move_uncounted(p, best);
      moves_played += ' ';
      moves_played += std::to_string(best);
      const uint8_t after = lookup_value(set, board_of_position(p));
      if (!is_loss(after) || loss_moves(after) != left - 1)
        return "move " + std::to_string(move) + " is not the quickest mate:" + moves_played;
      const board::LegalMoves black = board::legal_moves(p);
      if (black.empty()) {
        if (!p.state->black_king_checkers && !p.state->white_king_checkers) return "stalemate";
        if (move > distance) return "mate took longer than the start's distance";
        break;
      }
      board::make_move_uncounted(p, black.moves[rng() % black.count]);
    }
  }
  return "";
}

namespace {

using board::MATE;

// The search's score of a generator value.
int score_of(uint8_t v) {
  return is_win(v) ? MATE - plies_to_mate(v) : is_loss(v) ? plies_to_mate(v) - MATE : 0;
}

// The root's moves in the search's root order with the generator's value of each for the mover.
std::vector<std::pair<board::Move, uint8_t>> valued_moves(const EndgameSet& set, board::Position& p) {
  std::vector<uint32_t> words;
  for (board::Move m : board::legal_moves(p)) words.push_back(board::root_order_word(p, m));
  std::sort(words.rbegin(), words.rend());
  std::vector<std::pair<board::Move, uint8_t>> moves;
  for (uint32_t w : words) {
    const board::Move m = board::Move(w & 0xFFFF);
    board::make_move_uncounted(p, m);
    moves.push_back({m, value_for_mover(lookup_value(set, board_of_position(p)))});
    board::unmake_move_by_side(p, m);
  }
  return moves;
}

std::string text_of(const board::Position& p, board::Move m) {
  std::string t;
  for (int s : {board::move_from(m), board::move_to(m)}) t += char('a' + (s & 7)), t += char('1' + (s >> 3));
  if (board::is_promotion(m)) t += "0123nbrq"[board::move_flag(m)];
  return t + " (" + std::to_string(int(p.white_to_move)) + ")";
}

tablebase::PositionValue generator_values(const EndgameSet& set) {
  return [&set](board::Position& q, int& v) {
    v = totalbase_byte(lookup_value(set, board_of_position(q)));
    return v != 0;
  };
}

// Checks the settlement of one position of generator value v; appends what is wrong to
// `failures`.  The best move must keep v (so its result and distance are the best there
// are).  In `detail`, also that it is the first such move in the search's root order, that
// every move is scored exactly on request, and that the engine's files settle it alike.
// True when the best move is an under-promotion.
bool check_root(const EndgameSet& set, board::Position& p, uint8_t v, bool detail, std::string& failures,
                uint64_t& through_files) {
  auto note = [&](const std::string& what) {
    if (failures.size() < 1500) failures += what + " kings " + std::to_string(p.white_king_sq) + "," +
                                            std::to_string(p.black_king_sq) + "\n";
  };
  const tablebase::PositionValue generator = generator_values(set);
  tablebase::RootRanking ranking;
  if (!tablebase::rank_root_moves(p, generator, tablebase::RootScores::BEST_EXACT, ranking)) {
    if (!board::legal_moves(p).empty()) note("not settled");
    return false;
  }
  const board::Move chosen = ranking.moves[0].move;
  board::make_move_uncounted(p, chosen);
  const uint8_t kept = value_for_mover(lookup_value(set, board_of_position(p)));
  board::unmake_move_by_side(p, chosen);
  if (kept != v || ranking.moves[0].score != score_of(v))
    note("plays " + text_of(p, chosen) + " (" + std::to_string(kept) + ") score " +
         std::to_string(ranking.moves[0].score) + " in a position of value " + std::to_string(v));
  const bool under_promotion = board::is_promotion(chosen) && board::move_flag(chosen) != board::FLAG_PROMO_QUEEN;
  if (!detail) return under_promotion;

  const auto moves = valued_moves(set, p);
  const auto first_best = std::find_if(moves.begin(), moves.end(), [&](const auto& m) { return m.second == v; });
  if (first_best == moves.end() || first_best->first != chosen) note("not the first best move in the search's order");
  if (ranking.count != int(moves.size())) note("not every move ranked");
  if (!tablebase::rank_root_moves(p, generator, tablebase::RootScores::ALL_EXACT, ranking)) {
    note("not ranked exactly");
    return under_promotion;
  }
  for (int i = 0; i < ranking.count; ++i) {
    const auto it = std::find_if(moves.begin(), moves.end(), [&](const auto& m) { return m.first == ranking.moves[i].move; });
    if (it == moves.end() || score_of(it->second) != ranking.moves[i].score)
      note("move " + text_of(p, ranking.moves[i].move) + " scored " + std::to_string(ranking.moves[i].score));
    if (i > 0 && ranking.moves[i].score > ranking.moves[i - 1].score) note("ranking out of order");
  }
  if (ranking.moves[0].move != chosen) note("the exact ranking puts another move first");
  // The fixture writes TotalBases only of some endings: where one the position reaches is not
  // written, the files cannot settle it.
  tablebase::RootRanking files;
  if (tablebase::rank_root_moves(p, tablebase::RootScores::BEST_EXACT, files)) {
    ++through_files;
    if (files.moves[0].move != chosen || files.moves[0].score != score_of(v)) note("the files settle it otherwise");
  }
  return under_promotion;
}

// Positions checked per ending: every one of the small endings, an even sample of the large
// ones (QUARNEL_TB_ROOT_STRIDE=1 checks every position of those too).
constexpr uint64_t ROOTS_PER_ENDING = 200000;
constexpr uint64_t DETAIL_STRIDE = 97;

uint64_t root_stride(uint64_t positions) {
  if (const char* text = std::getenv("QUARNEL_TB_ROOT_STRIDE")) return std::max<uint64_t>(1, std::strtoull(text, nullptr, 10));
  return std::max<uint64_t>(1, positions / ROOTS_PER_ENDING);
}

}  // namespace

RootCheck check_root_settlement(const GeneratedTables& tables, const char* ending) {
  std::vector<std::pair<EndgameBoard, uint8_t>> roots;
  for (int side : {WHITE_SIDE, BLACK_SIDE})
    for_each_position(tables.set, ending, side, [&](uint8_t v, const EndgameBoard& b) {
      roots.push_back({b, v});
      return false;
    });
  RootCheck result;
  const uint64_t stride = root_stride(roots.size());
  // The engine's block cache is the main thread's: the detailed checks run there, the others
  // on all threads.  A cache that holds these tables whole keeps the file reads few.
  testing::internal::CaptureStdout();
  tablebase::resize_totalbase_cache(64);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  std::vector<std::string> failures(GENERATOR_THREADS);
  std::vector<uint64_t> under_promotions(GENERATOR_THREADS), checked(GENERATOR_THREADS), through_files(GENERATOR_THREADS);
  auto work = [&](int w, board::Position& p) {
    for (uint64_t k = w, i; (i = k * stride) < roots.size(); k += GENERATOR_THREADS) {
      set_from_board(p, roots[i].first);
      under_promotions[w] += check_root(tables.set, p, roots[i].second, w == 0 && k % DETAIL_STRIDE == 0, failures[w],
                                        through_files[w]);
      ++checked[w];
      result.detailed += w == 0 && k % DETAIL_STRIDE == 0;
    }
  };
  std::vector<std::thread> workers;
  for (int w = 1; w < GENERATOR_THREADS; ++w)
    workers.emplace_back([&, w] {
      const auto p = std::make_unique<board::Position>();
      board::attach_state_stack(*p, board::allocate_state_stack());
      work(w, *p);
      std::free(p->state_stack);
    });
  work(0, scratch_position());
  for (std::thread& t : workers) t.join();
  for (int w = 0; w < GENERATOR_THREADS; ++w) {
    result.failures += failures[w];
    result.under_promotions += under_promotions[w];
    result.positions += checked[w];
    result.through_files += through_files[w];
  }
  return result;
}

int expected_totalbase(uint8_t v) { return totalbase_byte(v); }

int expected_triplebase(uint8_t v) { return 2 - triplebase_byte(v); }

}  // namespace tb_test
