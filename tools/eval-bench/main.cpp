// eval-bench: speed of the static evaluation on a mix of middlegame positions.
//   eval-bench           nanoseconds per full evaluation (cache off), per lazy exit and per
//                        cache hit, and the build times of the material table and the KPK
//                        bitbases; then the same positions' moves made, evaluated and taken
//                        back with the classical evaluation and with the network (Use NNUE
//                        on, the embedded network), as the search evaluates them, and the
//                        network's own steps (refresh, a move's update, the output layer)
//   eval-bench --show    also prints the eval command's text for the first position
//   --network FILE       the network file to measure instead of the embedded one
// The pawn hash is warm in every mode: middlegame evaluations nearly always hit it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/position.h"
#include "board/score_range.h"
#include "board/tables.h"
#include "eval/describe.h"
#include "eval/eval_cache.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval/kpk.h"
#include "eval/material_table.h"
#include "nnue/accumulator.h"
#include "nnue/accumulator_stack.h"
#include "nnue/kernels.h"
#include "nnue/network_choice.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/attacks.h"
#include "shell/position_command.h"

namespace {

const char* const positions[] = {
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -",
    "rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq -",
    "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - -",
    "2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - -",
    "r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2Q1RK1 w kq -",
    "4k1r1/2p3r1/1pR1p3/3pP2p/3P2qP/P4N2/1PQ4P/5R1K b - -",
    "r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - -",
    "r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - -",
    "1k5r/pppbn1pp/4q1r1/1P3p2/2NPp3/1QP5/P4PPP/R1B1R1K1 w - -",
    "r1b2rk1/ppbn1ppp/4p3/1QP4q/3P4/N4N2/5PPP/R1B2RK1 w - -",
    "r2qkb1r/1ppb1ppp/p7/4p3/P1Q1P3/2P5/5PPP/R1B2KNR b kq -",
    "r1bqk2r/ppp1nppp/4p3/n5N1/2BPp3/P1P5/2P2PPP/R1BQK2R w KQkq -",
    "r3nrk1/2p2p1p/p1p1b1p1/2NpPq2/3R4/P1N1Q3/1PP2PPP/4R1K1 w - -",
    "1r1r2k1/4pp1p/2p1b1p1/p3R3/RqBP4/4P3/1PQ2PPP/6K1 b - -",
    "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - -",
    "1r3r2/4q1kp/b1pp2p1/5p2/pPn1N3/6P1/P3PPBP/2QRR1K1 w - -",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - -",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
};
constexpr int POSITION_COUNT = sizeof positions / sizeof positions[0];

struct BenchPosition {
  board::Position pos{};
  BenchPosition() { board::attach_state_stack(pos, board::allocate_state_stack()); }
  ~BenchPosition() { std::free(pos.state_stack); }
  BenchPosition(const BenchPosition&) = delete;
  BenchPosition& operator=(const BenchPosition&) = delete;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Average time of one call of f over repeats calls.
template <typename F> double time_per_call(int repeats, F f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) f();
  return seconds_since(start) / repeats;
}

enum class Mode { Full, Lazy, CacheHit };

// Nanoseconds per evaluate call over rounds of every position.
double ns_per_evaluation(std::vector<std::unique_ptr<BenchPosition>>& set, Mode mode, int rounds, int& checksum) {
  // A window at the top of the mate range for the side that moved puts every estimate far
  // outside it, so the lazy exit is taken.
  const int low = mode == Mode::Lazy ? board::MATE : eval::FULL_WINDOW_LOW;
  const int high = mode == Mode::Lazy ? board::MATE + 1 : eval::FULL_WINDOW_HIGH;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (auto& b : set) {
      board::Position& p = b->pos;
      if (mode != Mode::CacheHit)
        eval::eval_cache_of(p).forget(p.state->key);
      eval::evaluate(p, low, high, 0);
      checksum += p.state->eval;
    }
  return seconds_since(start) * 1e9 / (double(rounds) * double(set.size()));
}

// Every legal move of every position made, evaluated as the search evaluates a child (with
// the move, a full window) and taken back; nanoseconds per move over the rounds.
double ns_per_move_evaluated(std::vector<std::unique_ptr<BenchPosition>>& set, int rounds, int& checksum) {
  std::vector<std::vector<board::Move>> moves;
  for (auto& b : set) {
    board::Position& p = b->pos;
    board::compute_attacks(p);
    board::ScoredMove list[board::MAX_MOVES];
    const board::ScoredMove* end = board::generate_all(p, list);
    moves.emplace_back();
    for (const board::ScoredMove* m = list; m != end; ++m) moves.back().push_back(board::Move(*m & board::MOVE_MASK));
  }
  uint64_t count = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < set.size(); ++i) {
      board::Position& p = set[i]->pos;
      for (const board::Move m : moves[i]) {
        board::make_move_uncounted(p, m);
        eval::eval_cache_of(p).forget(p.state->key);
        eval::evaluate(p, eval::FULL_WINDOW_LOW, eval::FULL_WINDOW_HIGH, m);
        checksum += p.state->eval;
        board::unmake_move_by_side(p, m);
        ++count;
      }
    }
  return seconds_since(start) * 1e9 / double(count);
}

// The network's steps alone on the positions: a refresh, the update of a quiet move's
// change from the position before, and the output layer.
void time_network_steps(std::vector<std::unique_ptr<BenchPosition>>& set, int rounds, int& checksum) {
  const nnue::Network& net = nnue::active_network();
  nnue::Accumulator acc, child;
  nnue::MoveChange quiet;
  quiet.added[0] = {board::W_KNIGHT, board::sq::F3};
  quiet.removed[0] = {board::W_KNIGHT, board::sq::G1};
  quiet.added_count = quiet.removed_count = 1;
  const double refresh = time_per_call(rounds, [&] {
    for (auto& b : set) nnue::refresh(net, b->pos, acc);
    checksum += acc.values[0][0];
  }) / double(set.size());
  const double update = time_per_call(rounds * int(set.size()), [&] {
    nnue::apply_change(net, quiet, nnue::Direction::FORWARDS, acc, child);
    nnue::apply_change(net, quiet, nnue::Direction::BACKWARDS, child, acc);
  }) / 2;
  const double output = time_per_call(rounds * int(set.size()), [&] { checksum += nnue::output(net, acc, board::WHITE); });
  std::printf("network refresh        %8.1f ns  (%s kernels)\n", refresh * 1e9, nnue::KERNELS_NAME);
  std::printf("network quiet update   %8.1f ns  (two rows per view)\n", update * 1e9);
  std::printf("network output         %8.1f ns\n", output * 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  bool show = false;
  const char* network = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show") == 0) show = true;
    else if (std::strcmp(argv[i], "--network") == 0 && i + 1 < argc) network = argv[++i];
  }
  board::init_capture_scores();
  board::init_board_tables();
  eval::init_evaluation();

  const double material_ms = time_per_call(20, [] { eval::build_material_table(); }) * 1e3;
  const double kpk_ms = time_per_call(20, [] { eval::build_kpk_bitbases(); }) * 1e3;
  std::printf("material table build   %8.2f ms\n", material_ms);
  std::printf("KPK bitbases build     %8.2f ms\n", kpk_ms);

  std::vector<std::unique_ptr<BenchPosition>> set;
  for (const char* fen : positions) {
    set.push_back(std::make_unique<BenchPosition>());
    shell::read_fen(set.back()->pos, fen);
  }
  if (show) std::printf("\n%s\n", eval::describe_evaluation(set.front()->pos).c_str());

  int checksum = 0;
  const int rounds = 200000 / POSITION_COUNT;
  ns_per_evaluation(set, Mode::Full, rounds / 10, checksum);  // warm-up
  const double full = ns_per_evaluation(set, Mode::Full, rounds, checksum);
  const double lazy = ns_per_evaluation(set, Mode::Lazy, rounds, checksum);
  ns_per_evaluation(set, Mode::Full, 1, checksum);  // refill the cache
  const double hit = ns_per_evaluation(set, Mode::CacheHit, rounds, checksum);
  std::printf("full evaluation        %8.1f ns  (cache off, %d positions)\n", full, POSITION_COUNT);
  std::printf("lazy exit              %8.1f ns\n", lazy);
  std::printf("cache hit              %8.1f ns\n", hit);

  // Moves made, evaluated and taken back: classical, then with the network.
  const int move_rounds = rounds / 40;
  const double classical_moves = ns_per_move_evaluated(set, move_rounds, checksum);
  const nnue::ChoiceOutcome chosen = nnue::set_network_file(network);
  const nnue::ChoiceOutcome on = nnue::set_use_network(true);
  std::printf("%s\n", (on.message.empty() ? chosen.message : on.message).c_str());
  std::printf("move + evaluation      %8.1f ns  (classical, cache off)\n", classical_moves);
  if (nnue::network_in_use) {
    const double network_moves = ns_per_move_evaluated(set, move_rounds, checksum);
    std::printf("move + evaluation      %8.1f ns  (network)\n", network_moves);
    time_network_steps(set, rounds / 10, checksum);
  }
  std::printf("(checksum %d)\n", checksum);
  return 0;
}
