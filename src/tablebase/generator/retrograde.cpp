/*
 * Solves one material by working backwards from mate. Legal nodes are marked, positions with an
 * en-passant right get extra nodes, and a forward pass over all moves counts the quiet successors
 * of each node and takes the best result of captures and promotions from tables solved before.
 * Then nodes are handled in order of distance from mate, each telling its predecessors, which
 * become wins or, once their last successor is decided, losses. What is still open at the end is a
 * draw. The steps must run in this order, as each reads what the one before has filled in.
 */
#include "tablebase/generator/retrograde.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "tablebase/generator/endgame_values.h"

namespace tablebase::gen {

namespace {

// A position that has just seen a double push its opponent can take en passant.  It is a node
// of its own: the same moves as its base position plus the en-passant captures.
struct Variant {
  // Node ids are held in 32 bits. Three pieces with pawns give 2^30 nodes, which fits; a fourth
  // piece would not.
  uint32_t base;
  int8_t file;
  // Sorting by base first keeps the variants of one base next to each other, which both the binary
  // search and the walk in propagate rely on.
  bool operator<(const Variant& o) const { return base != o.base ? base < o.base : file < o.file; }
};

// Workers draw chunks of 16384 indices until none are left. The body also gets its worker number,
// below the thread count, so it can fill a list of its own without a lock. A small count runs on
// the calling thread as worker 0.
template <class Body>
void parallel_for(uint64_t count, int threads, Body&& body) {
  constexpr uint64_t CHUNK = 1 << 14;
  std::atomic<uint64_t> next{0};
  auto worker = [&](int w) {
    for (;;) {
      const uint64_t begin = next.fetch_add(CHUNK);
      if (begin >= count) return;
      body(begin, std::min(count, begin + CHUNK), w);
    }
  };
  if (threads <= 1 || count <= CHUNK) return worker(0);
  std::vector<std::thread> pool;
  for (int w = 0; w < threads; ++w) pool.emplace_back(worker, w);
  for (std::thread& t : pool) t.join();
}

// Nodes decided while a ply is propagated, by worker: they are processed at later plies.
using Decided = std::vector<std::pair<uint8_t, uint32_t>>;

// State of one solve. Ids below base_count are ordinary nodes, ids from there on are variants in
// sorted order, and value, remaining and best_exit cover both.
struct Solver {
  Solver(const EndgameSet& s, const NodeSpace& n, int t) : solved(s), space(n), threads(t) {}

  // Only a reference: the set must outlive the solver and hold the tables that captures and
  // promotions lead to.
  const EndgameSet& solved;
  NodeSpace space;
  int threads;
  uint64_t base_count = 0;
  bool en_passant_possible = false;  // pawns on both sides
  // Per id: the value so far, the number of distinct quiet successors not yet known to be won for
  // the opponent, and the best value a capture or promotion gives.
  std::vector<uint8_t> value, remaining, best_exit;
  std::vector<Variant> variants;  // node ids base_count, base_count + 1, ...
  // Ids waiting to be handled, by plies to mate.
  std::vector<std::vector<uint32_t>> buckets = std::vector<std::vector<uint32_t>>(MAX_MATE_PLIES + 1);
  std::atomic<bool> out_of_range{false};

  // Needs the variants sorted. Returns the id of the variant, or -1 if this base has none on that
  // file.
  int64_t find_variant(uint64_t base, int file) const {
    const Variant key{uint32_t(base), int8_t(file)};
    auto it = std::lower_bound(variants.begin(), variants.end(), key);
    if (it == variants.end() || it->base != key.base || it->file != key.file) return -1;
    return int64_t(base_count) + (it - variants.begin());
  }

  EndgameBoard board(uint64_t id) const {
    if (id < base_count) return board_of(space, id);
    const Variant& v = variants[id - base_count];
    EndgameBoard b = board_of(space, v.base);
    b.ep_file = v.file;
    return b;
  }

  void mark_legal_nodes();
  void find_variants();
  void evaluate_moves();
  void propagate(uint64_t id, Decided& decided);
  void update(uint64_t id, uint8_t successor_value, Decided& decided);
  void run_backwards();
};

void Solver::mark_legal_nodes() {
  value.assign(base_count, VALUE_UNKNOWN);
  parallel_for(base_count, threads, [&](uint64_t begin, uint64_t end, int) {
    for (uint64_t node = begin; node < end; ++node) {
      const EndgameBoard b = board_of(space, node);
      // Nodes whose board is not its own image are never reached: the image's node stands in.
      const bool used = is_legal(b) && node_of(space, node_image(space, b)) == node;
      // Each node has a byte of its own, so the workers can write without atomics.
      if (!used) value[node] = VALUE_ILLEGAL;
    }
  });
}

void Solver::find_variants() {
  if (!en_passant_possible) return;
  std::vector<std::vector<Variant>> found(size_t(std::max(threads, 1)));
  parallel_for(base_count, threads, [&](uint64_t begin, uint64_t end, int w) {
    for (uint64_t node = begin; node < end; ++node) {
      if (value[node] == VALUE_ILLEGAL) continue;
      EndgameBoard b = board_of(space, node);
      const int mover = b.side ^ 1;
      const Bitboard occupied = occupancy(b);
      for (int i = 0; i < b.count; ++i) {
        if (b.code[i] != (GEN_PAWN | (mover << 3))) continue;
        const int s = b.square[i];
        const int rank = s >> 3;
        // A double push ends on the fourth rank for White and the fifth for Black, index 3 or 4
        // counted from 0.
        if (rank != (mover == WHITE_SIDE ? 3 : 4)) continue;
        const int back = mover == WHITE_SIDE ? -8 : 8;
        // The pawn must have come over empty squares: for a White pawn on e4 both e3 and e2 have
        // to be free now.
        if (occupied & ((Bitboard(1) << (s + back)) | (Bitboard(1) << (s + 2 * back)))) continue;
        b.ep_file = int8_t(s & 7);
        if (has_legal_en_passant(b)) found[w].push_back({uint32_t(node), int8_t(s & 7)});
        // The right is cleared again so that the next pawn is tested on the plain board.
        b.ep_file = -1;
      }
    }
  });
  for (const auto& list : found) variants.insert(variants.end(), list.begin(), list.end());
  // Workers take chunks in no fixed order, so the joined list must be sorted before any search.
  std::sort(variants.begin(), variants.end());
}

void Solver::evaluate_moves() {
  const uint64_t total = base_count + variants.size();
  // Growing keeps the marks of the ordinary nodes and adds the variants as undecided.
  value.resize(total, VALUE_UNKNOWN);
  remaining.assign(total, 0);
  best_exit.assign(total, VALUE_UNKNOWN);
  const int workers = std::max(threads, 1);
  std::vector<std::vector<std::vector<uint32_t>>> local(
      size_t(workers), std::vector<std::vector<uint32_t>>(MAX_MATE_PLIES + 1));

  parallel_for(total, threads, [&](uint64_t begin, uint64_t end, int w) {
    EndgameMove moves[MAX_GEN_MOVES];
    EndgameBoard afters[MAX_GEN_MOVES];
    uint32_t successors[MAX_GEN_MOVES];
    for (uint64_t id = begin; id < end; ++id) {
      if (value[id] == VALUE_ILLEGAL) continue;
      const EndgameBoard b = board(id);
      const int n = generate_moves(b, moves, afters);
      if (n == 0) {
        if (side_to_move_in_check(b)) {
          value[id] = value_at_ply(0);
          local[w][0].push_back(uint32_t(id));
        } else {
          value[id] = VALUE_DRAW;
        }
        continue;
      }
      uint8_t best = VALUE_UNKNOWN;
      int internal = 0;
      for (int k = 0; k < n; ++k) {
        const EndgameMove& m = moves[k];
        const EndgameBoard& after = afters[k];
        // These moves leave the material, so their value is already final and they are not counted
        // in remaining.
        if (m.captured >= 0 || m.promotion) {
          const uint8_t e = value_for_mover(lookup_value(solved, after));
          if (preference(e) > preference(best)) best = e;
          continue;
        }
        const EndgameBoard image = node_image(space, after);
        uint64_t next = node_of(space, image);
        if (m.double_push) {
          // The file comes from the image, not from the board before it, because a mirror changes
          // the file too.
          const int64_t v = find_variant(next, image.ep_file);
          if (v >= 0) next = uint64_t(v);
        }
        successors[internal++] = uint32_t(next);
      }
      // Two moves can lead to symmetric boards and so to one node. Counting it twice would leave
      // remaining above 0 for good, since propagate reports each predecessor only once.
      std::sort(successors, successors + internal);
      internal = int(std::unique(successors, successors + internal) - successors);
      remaining[id] = uint8_t(internal);
      best_exit[id] = best;
      // The value is not set yet, as a quiet move may still win sooner; the bucket decides when
      // its ply comes.
      if (is_win(best)) local[w][plies_to_mate(best)].push_back(uint32_t(id));
      if (internal == 0 && !is_win(best)) {
        value[id] = best;  // a draw, or the longest of the losing exits
        if (is_loss(best)) local[w][plies_to_mate(best)].push_back(uint32_t(id));
      }
    }
  });
  for (const auto& lists : local)
    for (int p = 0; p <= MAX_MATE_PLIES; ++p)
      buckets[p].insert(buckets[p].end(), lists[p].begin(), lists[p].end());
}

// A successor of `id` was decided with `successor_value`.  Runs on several workers at once:
// the node's value and counter change only through atomic operations.  All successors decided
// in one ply have the same parity, so a node never sees a win and a loss in the same ply.
void Solver::update(uint64_t id, uint8_t successor_value, Decided& decided) {
  std::atomic_ref<uint8_t> node_value(value[id]);
  if (node_value.load(std::memory_order_relaxed) != VALUE_UNKNOWN) return;
  // The highest value is 255, and one ply more would wrap round to 0, which means undecided.
  if (successor_value >= value_at_ply(MAX_MATE_PLIES)) {
    out_of_range.store(true, std::memory_order_relaxed);
    return;
  }
  uint8_t expected = VALUE_UNKNOWN;
  if (is_loss(successor_value)) {
    // Processed in order of distance, the first losing successor is the quickest win.
    const uint8_t v = value_for_mover(successor_value);
    // Several workers may reach this node in the same ply; the exchange lets one of them set the
    // value and list it.
    if (node_value.compare_exchange_strong(expected, v, std::memory_order_relaxed))
      decided.push_back({uint8_t(plies_to_mate(v)), uint32_t(id)});
    return;
  }
  std::atomic_ref<uint8_t> left(remaining[id]);
  // fetch_sub returns the count before the step, so just the worker that takes it from 1 to 0 goes
  // on.
  if (left.fetch_sub(1, std::memory_order_relaxed) != 1) return;
  const uint8_t exit = best_exit[id];
  // A winning exit gets its value from its bucket, and a drawing one leaves the node open for the
  // final sweep.
  if (is_win(exit) || exit == VALUE_DRAW) return;
  // Every move loses; the slowest loss is the last successor decided or a losing exit.
  uint8_t v = value_for_mover(successor_value);
  // If the last successor is a win in 5 plies (8), v is a loss in 6 (9); an exit losing in 8 plies
  // (11) holds out longer and is taken.
  if (is_loss(exit) && exit > v) v = exit;
  if (node_value.compare_exchange_strong(expected, v, std::memory_order_relaxed))
    decided.push_back({uint8_t(plies_to_mate(v)), uint32_t(id)});
}

void Solver::propagate(uint64_t id, Decided& decided) {
  const uint8_t v = value[id];
  const EndgameBoard b = board(id);
  const bool is_variant = id >= base_count;
  EndgameUnmove unmoves[MAX_GEN_UNMOVES];
  const int n = generate_unmoves(b, unmoves);
  uint32_t predecessors[MAX_GEN_UNMOVES];
  int count = 0;
  for (int k = 0; k < n; ++k) {
    const EndgameUnmove& u = unmoves[k];
    if (is_variant) {
      // Only the double push itself leads to a position with the en-passant right.
      if (!u.double_push || u.pawn_file != b.ep_file) continue;
    } else if (u.double_push && en_passant_possible && find_variant(id, u.pawn_file) >= 0) {
      continue;  // that double push leads to the variant, not here
    }
    const uint64_t q = node_of(space, node_image(space, u.before));
    if (std::atomic_ref<uint8_t>(value[q]).load(std::memory_order_relaxed) == VALUE_ILLEGAL)
      continue;
    predecessors[count++] = uint32_t(q);
  }
  // Must match the counting in evaluate_moves, where moves to the same node count once.
  std::sort(predecessors, predecessors + count);
  count = int(std::unique(predecessors, predecessors + count) - predecessors);
  for (int k = 0; k < count; ++k) {
    const uint32_t q = predecessors[k];
    update(q, v, decided);
    if (!en_passant_possible) continue;
    // The predecessor's own variants share its moves.
    auto it = std::lower_bound(variants.begin(), variants.end(), Variant{q, -1});
    for (; it != variants.end() && it->base == q; ++it)
      update(base_count + uint64_t(it - variants.begin()), v, decided);
  }
}

void Solver::run_backwards() {
  std::vector<Decided> decided(static_cast<size_t>(threads));
  std::vector<uint32_t> ply_nodes;
  for (int plies = 0; plies <= MAX_MATE_PLIES; ++plies) {
    // Winning exits take their value now unless a quicker win came first; a node may stand
    // in the bucket twice.
    ply_nodes.clear();
    for (const uint32_t id : buckets[plies]) {
      if (value[id] == VALUE_UNKNOWN) value[id] = value_at_ply(plies);
      // A node that already has a quicker win fails this test and is not handled again.
      if (value[id] == value_at_ply(plies)) ply_nodes.push_back(id);
    }
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<uint32_t>().swap(buckets[plies]);
    std::sort(ply_nodes.begin(), ply_nodes.end());
    // A capture and a quiet move may both win at this ply and list the node twice; handling it
    // twice would lower the counters of its predecessors twice.
    ply_nodes.erase(std::unique(ply_nodes.begin(), ply_nodes.end()), ply_nodes.end());

    parallel_for(ply_nodes.size(), threads, [&](uint64_t begin, uint64_t end, int w) {
      for (uint64_t i = begin; i < end; ++i) propagate(ply_nodes[i], decided[w]);
    });
    // Thrown here and not in update, because an exception leaving a worker thread would end the
    // program.
    if (out_of_range.load()) throw std::runtime_error("mate distance beyond the generator's range");
    for (Decided& list : decided) {
      // A node decided now lies at least one ply further on, so it lands in a bucket still to
      // come.
      for (const auto& [p, id] : list) buckets[p].push_back(id);
      list.clear();
    }
  }
  for (uint8_t& v : value)
    if (v == VALUE_UNKNOWN) v = VALUE_DRAW;
}

}  // namespace

std::unique_ptr<SolvedTable> solve_material(const Material& m, const EndgameSet& solved,
                                            int threads, const ProgressSink& progress) {
  const auto start = std::chrono::steady_clock::now();
  Solver s(solved, make_node_space(m), std::max(threads, 1));
  s.base_count = s.space.count;
  int white_pawns = 0, black_pawns = 0;
  for (int i = 0; i < m.count; ++i) {
    if (m.code[i] == GEN_PAWN) ++white_pawns;
    if (m.code[i] == (GEN_PAWN | 8)) ++black_pawns;
  }
  // Without pawns on both sides no en-passant capture can arise, and the variant work is skipped.
  s.en_passant_possible = white_pawns && black_pawns;

  const std::string name = material_name(m);
  if (progress) progress(name + ": marking " + std::to_string(s.base_count) + " nodes");
  s.mark_legal_nodes();
  s.find_variants();
  if (progress) progress(name + ": evaluating moves");
  s.evaluate_moves();
  if (progress) progress(name + ": retrograde analysis");
  s.run_backwards();

  auto table = std::make_unique<SolvedTable>();
  table->space = s.space;
  // Drops the variants, so the table holds one value per ordinary node; positions with the right
  // are weighed again from their moves when needed.
  s.value.resize(s.base_count);
  table->value = std::move(s.value);
  for (uint8_t v : table->value) {
    if (v == VALUE_ILLEGAL) continue;
    ++table->legal;
    if (is_win(v)) ++table->wins;
    else if (is_loss(v)) ++table->losses;
    else ++table->draws;
    // Stays at -1 when every legal position is a draw.
    if (is_decided(v)) table->longest_plies = std::max(table->longest_plies, plies_to_mate(v));
  }
  table->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return table;
}

}  // namespace tablebase::gen
