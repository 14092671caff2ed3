// The parallel search: one thread behaves exactly like the serial search; helpers find the
// same forced answers; the root's moves are shared and a new best move is reported by the
// thread that found it, one report at a time; a stop that arrives while threads are deep
// inside split points leaves every slot and split point free for the next search; a cutoff
// at a split point stops every other copy there and everything split below them; what lies
// below a node follows the line of parents; several MultiPV lines are shared alike.
#include "search/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "board/legal_moves.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/fixed_depth.h"
#include "search/hooks.h"
#include "search/split_point.h"
#include "search/search_control.h"
#include "search/tt.h"
#include "search_fixture.h"

namespace search_test {
namespace {

class ParallelSearch : public SearchTest {
 protected:
  static void SetUpTestSuite() {
    SearchTest::SetUpTestSuite();
    search::init_parallel();
  }
};

const char* const middle_games[] = {
    "r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
    "r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13",
    "r3r1k1/2p1np1p/1p2p1pB/p1q1P3/P1P1Q3/3R3P/1P3PP1/5RK1 b - - 2 23",
};

bool is_legal_root_move(board::Position& p, board::Move m) {
  return board::legal_moves(p).contains(m);
}

TEST_F(ParallelSearch, OneThreadNeverSplitsAndSearchesLikeTheSerialSearch) {
  for (const char* fen : middle_games) {
    fresh_tables();
    const search::FixedDepthResult serial = search::search_fixed_depth(position_from(fen), 9);
    fresh_tables();
    const uint64_t splits = search::split_statistics().splits;
    const search::FixedDepthResult one =
        search::search_fixed_depth_threads(position_from(fen), 9, 1);
    EXPECT_EQ(search::split_statistics().splits, splits) << fen;
    EXPECT_EQ(one.nodes, serial.nodes) << fen;
    EXPECT_EQ(one.best_move, serial.best_move) << fen;
    EXPECT_EQ(one.score, serial.score) << fen;
  }
}

struct ForcedMate {
  const char* fen;
  const char* move;
  int mate;
};

// Deep enough that the nodes near the root split (they need 7 plies left).
const ForcedMate forced_mates[] = {
    {"k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", "b7b6", 3},
    {"r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1", "h3h2", 3},
    {"r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - - 0 1", "h3h7", 4},
    {"3r2k1/p6p/2Q3p1/4q3/2P1p3/P3Pb2/1P3P1P/2K2BR1 b - - 0 1", "d8d1", 4},
};

TEST_F(ParallelSearch, HelpersFindTheForcedMates) {
  const search::SplitStatistics before = search::split_statistics();
  for (const int threads : {2, 4, 8}) {
    for (const ForcedMate& c : forced_mates) {
      fresh_tables();
      const search::FixedDepthResult r =
          search::search_fixed_depth_threads(position_from(c.fen), 12, threads);
      EXPECT_EQ(move_text(r.best_move), c.move) << c.fen << " threads " << threads;
      EXPECT_EQ(r.score, mate_in(c.mate)) << c.fen << " threads " << threads;
      EXPECT_TRUE(search::parallel_bookkeeping_idle());
    }
  }
  // The mates are found by searches that did share their work.
  fresh_tables();
  const search::FixedDepthResult r =
      search::search_fixed_depth_threads(position_from(middle_games[0]), 12, 4);
  EXPECT_GT(r.nodes, search::thread_positions[0].nodes.get()) << "the helpers' nodes count too";
  const search::SplitStatistics after = search::split_statistics();
  EXPECT_GT(after.splits, before.splits);
  EXPECT_GT(after.cutoffs, before.cutoffs);
}

// What the PV hook sees of each report of a new best root move.
struct RootReport {
  uint64_t thread;
  uint64_t key;  // of the position the hook gets, which must be the root
  board::Move move;
};
std::mutex report_lock;
std::vector<RootReport> reports;
bool reports_overlapped = false;
void record_report(board::Position& p, board::Move m, int, int, int, int) {
  std::unique_lock<std::mutex> hold(report_lock, std::try_to_lock);
  if (!hold.owns_lock()) {
    reports_overlapped = true;
    return;
  }
  reports.push_back({p.thread_index, p.state->key, m});
}

TEST_F(ParallelSearch, RootMovesAreSharedAndTheFinderOfANewBestMoveReportsIt) {
  auto* const saved_hook = search::print_pv_info_hook;
  search::print_pv_info_hook = record_report;
  std::vector<const char*> fens(std::begin(middle_games), std::end(middle_games));
  for (const ForcedMate& c : forced_mates) fens.push_back(c.fen);
  // Which thread takes a root move that turns out best is a matter of timing, and a round
  // over the positions sees only a few new best moves at shared roots: up to four rounds.
  bool helper_reported = false;
  for (int round = 0; round < 4 && !helper_reported; ++round) {
    for (const char* fen : fens) {
      fresh_tables();
      reports.clear();
      const search::FixedDepthResult r =
          search::search_fixed_depth_threads(position_from(fen), 12, 4);
      const uint64_t root_key = position_from(fen).state->key;
      for (const RootReport& report : reports) {
        EXPECT_EQ(report.key, root_key) << fen;
        EXPECT_TRUE(is_legal_root_move(position_from(fen), report.move)) << fen;
        helper_reported |= report.thread != 0;
      }
      if (reports.empty()) ADD_FAILURE() << "no report: " << fen;
      else EXPECT_EQ(reports.back().move, r.best_move) << fen;
    }
  }
  search::print_pv_info_hook = saved_hook;
  EXPECT_FALSE(reports_overlapped) << "two threads reported at once";
  EXPECT_TRUE(helper_reported) << "no helper found a new best root move";
}

// MultiPV on four threads: the later lines share their root moves among the threads as the
// first does, and still come out with distinct legal moves and scores that do not rise.
TEST_F(ParallelSearch, SeveralLinesAreSharedLikeTheFirst) {
  struct Lines {
    Lines() { search::multipv_option = 3; }
    ~Lines() { search::multipv_option = 1; }
  } three_lines;
  const uint64_t splits = search::split_statistics().splits;
  for (const char* fen : middle_games) {
    fresh_tables();
    const search::FixedDepthResult r =
        search::search_fixed_depth_threads(position_from(fen), 11, 4);
    ASSERT_EQ(search::multipv_lines, 3) << fen;
    const search::PvLine* lines = search::finished_lines;
    EXPECT_EQ(lines[0].move, r.best_move) << fen;
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(is_legal_root_move(position_from(fen), lines[k].move))
          << fen << " line " << k + 1;
      EXPECT_EQ(lines[k].depth, 22) << fen;
      if (k > 0) {
        EXPECT_NE(lines[k].move, lines[k - 1].move) << fen;
        EXPECT_NE(lines[k].move, lines[0].move) << fen;
        EXPECT_LE(lines[k].score, lines[k - 1].score) << fen << " line " << k + 1;
      }
    }
    EXPECT_TRUE(search::parallel_bookkeeping_idle());
  }
  EXPECT_GT(search::split_statistics().splits, splits);
}

// Thread 0's poll stops the search after a given number of calls, wherever thread 0 is:
// in its own line, working on a copy at someone's split point, or waiting for its helpers.
int polls_until_stop = 0;
void stop_after_polls(board::Position&) {
  if (--polls_until_stop == 0) search::request_stop();
}

TEST_F(ParallelSearch, StopInsideSplitPointsLeavesEveryThreadIdleAndEverySlotFree) {
  void (*const saved_hook)(board::Position&) = search::controller_poll_hook;
  search::controller_poll_hook = stop_after_polls;
  const uint64_t splits = search::split_statistics().splits;
  int round = 0;
  for (const int threads : {2, 5, 8, 16}) {
    for (const int polls : {1, 7, 30, 90}) {
      const char* fen = middle_games[round++ % 3];
      fresh_tables();
      polls_until_stop = polls;
      const search::FixedDepthResult r =
          search::search_fixed_depth_threads(position_from(fen), 60, threads);
      EXPECT_LE(polls_until_stop, 0) << "the stop came before the depth was reached";
      EXPECT_TRUE(search::parallel_bookkeeping_idle())
          << threads << " threads, " << polls << " polls";
      if (r.best_move) {
        EXPECT_TRUE(is_legal_root_move(position_from(fen), r.best_move)) << move_text(r.best_move);
      }
    }
  }
  search::controller_poll_hook = saved_hook;
  EXPECT_GT(search::split_statistics().splits, splits) << "the stops came while work was shared";

  // The threads and slots serve the next search as if nothing had happened.
  fresh_tables();
  const ForcedMate& c = forced_mates[2];
  const search::FixedDepthResult r =
      search::search_fixed_depth_threads(position_from(c.fen), 12, 8);
  EXPECT_EQ(move_text(r.best_move), c.move);
  EXPECT_EQ(r.score, mate_in(c.mate));
}

// The time limit as the helpers see it: thread 0's poll sets a deadline that has passed and
// never stops the search itself, so only a helper's look at the clock can end this search of
// sixty plies.  It ends with a legal move and every thread and slot free again.
void deadline_passes_now(board::Position&) {
  if (search::hard_deadline_us.load() == search::NO_DEADLINE) search::hard_deadline_us = io::now_us();
}

TEST_F(ParallelSearch, HelpersEndTheSearchOnceTheDeadlineHasPassed) {
  void (*const saved_hook)(board::Position&) = search::controller_poll_hook;
  search::controller_poll_hook = deadline_passes_now;
  for (const char* fen : middle_games) {
    fresh_tables();
    const search::FixedDepthResult r = search::search_fixed_depth_threads(position_from(fen), 60, 4);
    EXPECT_LT(r.depth, 120) << fen;
    EXPECT_TRUE(search::parallel_bookkeeping_idle()) << fen;
    EXPECT_TRUE(is_legal_root_move(position_from(fen), r.best_move)) << fen << " " << move_text(r.best_move);
  }
  search::controller_poll_hook = saved_hook;
  search::hard_deadline_us = search::NO_DEADLINE;
}

// A small tree of copies, as splits build it: P's split point has copies on threads 0, 2
// and 5; thread 2's copy split again (a copy on thread 3), and that one once more (thread 4).
struct CopyTree {
  search::SplitPoint sp;
  search::WorkSlot p, on0, on2, on5, on3, on4;

  CopyTree() {
    search::WorkSlot* slots[] = {&p, &on0, &on2, &on5, &on3, &on4};
    const int owners[] = {0, 0, 2, 5, 3, 4};
    for (int i = 0; i < 6; ++i) {
      board::Position& pos =
          search::thread_positions[owners[i] * search::SLOTS_PER_THREAD + 1 + (i == 1)];
      pos.state = pos.state_stack + 1;
      pos.state->key = 0x1234567887654321ULL;
      pos.thread_index = uint64_t(owners[i]);
      pos.stop.store(false);
      slots[i]->position = &pos;
      slots[i]->owner = owners[i];
      slots[i]->split_point = &sp;
      std::fill(std::begin(slots[i]->children), std::end(slots[i]->children), nullptr);
    }
    p.children[0] = &on0, p.children[2] = &on2, p.children[5] = &on5;
    p.parent = nullptr;
    on0.parent = on2.parent = on5.parent = &p;
    on2.children[3] = &on3, on3.parent = &on2;
    on3.children[4] = &on4, on4.parent = &on3;
    sp.beta = 77;
    sp.depth = 20;
    sp.kind = search::SPLIT_CUT;
    sp.value = 76;
    sp.cutoff_move = 0;
    sp.cutoff.store(false);
  }
  static bool stopped(const search::WorkSlot& s) { return s.position->stop.load(); }
};

TEST_F(ParallelSearch, CutoffStopsEveryOtherCopyAndAllThatSplitBelowThem) {
  CopyTree t;
  const board::Move first = board::make_move_code(board::sq::E2, board::sq::E4);
  search::record_cutoff(t.on0, first, board::W_PAWN, true);
  EXPECT_TRUE(t.sp.cutoff.load());
  EXPECT_EQ(t.sp.value, 77);
  EXPECT_EQ(t.sp.cutoff_move, first);
  EXPECT_EQ(search::tt_hash_move(t.on0.position->state->key), first);
  EXPECT_FALSE(CopyTree::stopped(t.on0)) << "the finder goes on to leave the split point";
  EXPECT_FALSE(CopyTree::stopped(t.p)) << "the split node itself takes the result";
  for (const search::WorkSlot* s : {&t.on2, &t.on5, &t.on3, &t.on4})
    EXPECT_TRUE(CopyTree::stopped(*s));

  // A second cutoff, by a copy that was stopped meanwhile, changes nothing.
  search::record_cutoff(t.on5, board::make_move_code(board::sq::D2, board::sq::D4), board::W_PAWN,
                        true);
  EXPECT_EQ(t.sp.cutoff_move, first);
}

// A thread that waits for its own split node may only help below that node.
TEST_F(ParallelSearch, ACopyLiesBelowEveryNodeItsLineOfParentsPasses) {
  CopyTree t;
  for (const search::WorkSlot* s : {&t.on0, &t.on2, &t.on5, &t.on3, &t.on4})
    EXPECT_TRUE(search::lies_below(*s, t.p));
  EXPECT_TRUE(search::lies_below(t.on4, t.on2)) << "two splits below";
  EXPECT_TRUE(search::lies_below(t.on3, t.on3));
  EXPECT_FALSE(search::lies_below(t.on5, t.on2)) << "a sibling's copy";
  EXPECT_FALSE(search::lies_below(t.on2, t.on4)) << "above, not below";
  EXPECT_FALSE(search::lies_below(t.p, t.on0));
}

TEST_F(ParallelSearch, StoppedCopyRecordsNoCutoff) {
  CopyTree t;
  t.on2.position->stop.store(true);
  search::record_cutoff(t.on2, board::make_move_code(board::sq::E2, board::sq::E4), board::W_PAWN,
                        true);
  EXPECT_FALSE(t.sp.cutoff.load());
  EXPECT_EQ(t.sp.value, 76);
  EXPECT_FALSE(CopyTree::stopped(t.on0));
  EXPECT_FALSE(CopyTree::stopped(t.on5));
}

}  // namespace
}  // namespace search_test
