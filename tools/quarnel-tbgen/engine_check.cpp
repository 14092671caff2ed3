#include "engine_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "board/history.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "eval/piece_square.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/decompress.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"

namespace tbgen {

using namespace tablebase::gen;
using Clock = std::chrono::steady_clock;

namespace {

board::Position& engine_position() {
  static board::Position* p = [] {
    auto* q = new board::Position();  // zeroed: thread 0, the history row the generators read
    board::attach_state_stack(*q, board::allocate_state_stack());
    return q;
  }();
  return *p;
}

// The engine position of a generator board, set up as the position command would.
void set_position(board::Position& p, const EndgameBoard& b) {
  std::memset(p.board, 0, sizeof p.board);
  std::memset(p.state_stack, 0, 2 * sizeof(board::PositionState));
  p.state = p.state_stack + 1;
  p.ply = 0;
  p.key_count = 0;
  p.board[b.king[WHITE_SIDE]] = board::W_KING;
  p.board[b.king[BLACK_SIDE]] = board::B_KING;
  for (int i = 0; i < b.count; ++i) {
    int code = b.code[i];
    if (gen_kind(code) == GEN_BISHOP && board::is_dark(b.square[i])) ++code;
    p.board[b.square[i]] = uint8_t(code);
  }
  p.white_to_move = b.side == WHITE_SIDE;
  board::setup_position(p);
}

// Runs the work with standard output sent nowhere: the engine's registration and cache lines
// are protocol output, not the tool's.
template <class Work>
void quietly(Work&& work) {
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  work();
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, 1), close(saved);
  if (null >= 0) close(null);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every block of every registered TotalBase against its check file (registration has
// compared the index and the data file's size already).  Prints the result and its time.
bool check_files_match(Clock::time_point verify_start) {
  const auto start = Clock::now();
  std::vector<uint8_t> read_buffer(tablebase::READ_BUFFER_SIZE);
  uint64_t blocks = 0, failing = 0, unchecked = 0;
  for (const tablebase::TotalBaseRecord& r : tablebase::totalbase_registry) {
    if (r.block_crcs.empty()) {
      ++unchecked;
      continue;
    }
    FILE* data = tablebase::open_data_file(r.data_path.c_str());
    std::vector<uint32_t> crcs;
    const bool read =
        data && tablebase::compute_block_crcs(data, r.chunk_index, r.block_crcs.size(), read_buffer.data(), crcs);
    tablebase::close_data_file(data);
    blocks += r.block_crcs.size();
    for (size_t b = 0; b < r.block_crcs.size(); ++b) failing += !read || crcs[b] != r.block_crcs[b];
  }
  std::fprintf(stderr,
               "%8.1fs  verify: check files of %zu TotalBases: %llu blocks, %llu failing, %llu TotalBases without "
               "(%.2fs)\n",
               seconds_since(verify_start), tablebase::totalbase_registry.size(), (unsigned long long)blocks,
               (unsigned long long)failing, (unsigned long long)unchecked, seconds_since(start));
  return failing == 0 && unchecked == 0;
}

}  // namespace

void install_written_files(const std::string& totalbase_dir, const std::string& triplebase_dir) {
  board::reset_history();
  board::init_capture_scores();
  board::init_board_tables();
  eval::build_piece_square_table();
  quietly([&] {
    tablebase::init_tablebases();
    tablebase::resize_totalbase_cache(256);
    if (!totalbase_dir.empty()) tablebase::register_totalbase_directories(totalbase_dir);
    if (!triplebase_dir.empty()) tablebase::load_triplebases(triplebase_dir);
  });
}

bool verify_written_files(const EndgameSet& set, bool totalbases, bool triplebases, int threads) {
  const auto start = Clock::now();
  // Every node against its moves, on the workers, one table at a time each.
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> inconsistent{0};
  auto check = [&] {
    for (size_t t; (t = next.fetch_add(1)) < set.tables.size();)
      inconsistent += count_inconsistent_nodes(set, *set.tables[t]);
  };
  std::vector<std::thread> pool;
  for (int w = 1; w < threads; ++w) pool.emplace_back(check);
  check();
  for (std::thread& t : pool) t.join();
  std::fprintf(stderr, "%8.1fs  verify: %llu nodes inconsistent with their moves\n", seconds_since(start),
               (unsigned long long)inconsistent.load());
  const bool checked = !totalbases || check_files_match(start);

  // Every position through the engine's probes (the TotalBase cache is the main thread's).
  board::Position& p = engine_position();
  uint64_t positions = 0, total_wrong = 0, triple_wrong = 0;
  for (const auto& table : set.tables) {
    uint64_t wrong_here = 0;
    for (uint64_t node = 0; node < table->space.count; ++node) {
      const uint8_t v = table->value[node];
      if (v == VALUE_ILLEGAL) continue;
      set_position(p, board_of(table->space, node));
      ++positions;
      int got;
      if (totalbases && (!tablebase::probe_totalbase(p, got) || got != totalbase_byte(v))) ++total_wrong, ++wrong_here;
      if (triplebases && (!tablebase::probe_triplebase(p, got) || got != 2 - triplebase_byte(v)))
        ++triple_wrong, ++wrong_here;
    }
    if (wrong_here)
      std::fprintf(stderr, "verify: %s: %llu probes disagree\n", material_name(table->space.material).c_str(),
                   (unsigned long long)wrong_here);
  }
  std::fprintf(stderr,
               "%8.1fs  verify: %llu positions probed, %llu TotalBase and %llu TripleBase answers disagree\n",
               seconds_since(start), (unsigned long long)positions, (unsigned long long)total_wrong,
               (unsigned long long)triple_wrong);
  return inconsistent == 0 && total_wrong == 0 && triple_wrong == 0 && checked;
}

void benchmark_probes(const EndgameSet& set) {
  std::vector<const SolvedTable*> four_man;
  for (const auto& t : set.tables)
    if (men(t->space.material) == 4) four_man.push_back(t.get());
  if (four_man.empty()) {
    std::fprintf(stderr, "bench: no four-man ending to probe\n");
    return;
  }
  std::mt19937_64 rng(2024);
  auto random_board = [&](const SolvedTable*& table) {
    for (;;) {
      table = four_man[rng() % four_man.size()];
      const uint64_t node = rng() % table->space.count;
      if (table->value[node] != VALUE_ILLEGAL) return board_of(table->space, node);
    }
  };

  // Each probe is timed on its own: setting up the position is not part of it.
  board::Position& p = engine_position();
  constexpr int PROBES = 200000;
  double full = 0, single = 0, clock_cost = 0;
  int answered = 0;
  for (int i = 0; i < PROBES; ++i) {
    const SolvedTable* table;
    set_position(p, random_board(table));
    int v;
    auto t0 = Clock::now();
    const auto t1 = Clock::now();
    answered += tablebase::probe_triplebase(p, v);
    const auto t2 = Clock::now();
    tablebase::probe_triplebase_table(p, v);
    const auto t3 = Clock::now();
    clock_cost += std::chrono::duration<double>(t1 - t0).count();
    full += std::chrono::duration<double>(t2 - t1).count();
    single += std::chrono::duration<double>(t3 - t2).count();
  }
  std::fprintf(stderr,
               "bench: probe_triplebase %.0f ns (one table read %.0f ns) over %d random four-man "
               "positions, %d answered\n",
               (full - clock_cost) / PROBES * 1e9, (single - clock_cost) / PROBES * 1e9, PROBES, answered);

  // The root settlement by the size of the block cache, as a game meets it: 200 games from
  // random four-man positions, both sides playing the settled move, every root timed (the
  // median and the slowest tenth), each size starting from an empty cache.
  for (int megabytes : {1, 16, 256}) {
    quietly([&] { tablebase::resize_totalbase_cache(megabytes); });
    std::mt19937_64 games(7);
    std::swap(games, rng);
    std::vector<double> times;
    for (int game = 0; game < 200; ++game) {
      const SolvedTable* table;
      set_position(p, random_board(table));
      for (int ply = 0; ply < 60; ++ply) {
        tablebase::RootRanking ranking;
        const auto t0 = Clock::now();
        if (!tablebase::rank_root_moves(p, tablebase::RootScores::BEST_EXACT, ranking)) break;
        times.push_back(seconds_since(t0));
        board::make_move_uncounted(p, ranking.moves[0].move);
      }
    }
    std::swap(games, rng);
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    std::fprintf(stderr,
                 "bench: root settlement with a %d MB block cache: median %.3f ms, 90%% within %.3f ms (%zu roots "
                 "of 200 games)\n",
                 megabytes, times[times.size() / 2] * 1e3, times[times.size() * 9 / 10] * 1e3, times.size());
  }

  // TotalBase blocks: a fetch from an empty cache reads its chunk from the data file (in the
  // system's file cache after the writing) and decodes the block; fetching it again at once is
  // a cache hit.  Both block units are timed apart: a large-unit chunk holds sixteen blocks.
  for (uint32_t unit : {tablebase::SMALL_BLOCK_UNIT, tablebase::LARGE_BLOCK_UNIT}) {
    std::vector<std::pair<int, uint64_t>> blocks;
    for (const tablebase::TotalBaseRecord& r : tablebase::totalbase_registry)
      if (r.usable && r.chunk_index.block_unit == unit)
        for (uint64_t b = 0; b * tablebase::BLOCK_SIZE < r.shape.size; ++b) blocks.push_back({r.number, b});
    if (blocks.empty()) continue;
    std::shuffle(blocks.begin(), blocks.end(), rng);
    if (blocks.size() > 2000) blocks.resize(2000);
    quietly([] { tablebase::resize_totalbase_cache(1024); });
    // Cold: every block for the first time.  Warm: the first 64 of them again and again, all
    // cache hits once the misses of the first round are past.
    auto start = Clock::now();
    for (auto [table, block] : blocks)
      tablebase::fetch_block(tablebase::totalbase_registry[table], block * tablebase::BLOCK_SIZE);
    const double cold = seconds_since(start) / double(blocks.size());
    const size_t hot = std::min<size_t>(blocks.size(), 64);
    for (size_t i = 0; i < hot; ++i)
      tablebase::fetch_block(tablebase::totalbase_registry[blocks[i].first], blocks[i].second * tablebase::BLOCK_SIZE);
    constexpr int ROUNDS = 10000;
    const uint64_t misses = tablebase::block_cache_counters().misses;
    start = Clock::now();
    for (int round = 0; round < ROUNDS; ++round)
      for (size_t i = 0; i < hot; ++i)
        tablebase::fetch_block(tablebase::totalbase_registry[blocks[i].first],
                               blocks[i].second * tablebase::BLOCK_SIZE + round);
    const double warm = seconds_since(start) / double(ROUNDS * hot);
    std::fprintf(stderr,
                 "bench: TotalBase block fetch, block unit %u: cold %.0f us (%zu blocks), warm %.0f ns "
                 "(%llu misses)\n",
                 unit, cold * 1e6, blocks.size(), warm * 1e9,
                 (unsigned long long)(tablebase::block_cache_counters().misses - misses));
  }
}

}  // namespace tbgen
