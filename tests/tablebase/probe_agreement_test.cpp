// The engine's probes against the generator: for every position of generated endings,
// probe_totalbase and probe_triplebase must give what the retrograde analysis found, through
// files of both block units, blocked pairs, symmetries and captures resolved by the probe.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "generated_tables.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/generator/node_space.h"
#include "tablebase/probe.h"

using namespace tablebase;
using namespace tablebase::gen;

namespace {

struct Disagreements {
  uint64_t checked = 0, totalbase = 0, triplebase = 0;
  std::string first;  // the first few positions that disagree
  void note(const char* family, const EndgameBoard& b, int expected, int got, bool found) {
    if (first.size() > 600) return;
    std::ostringstream s;
    s << family << " side " << int(b.side) << " kings " << int(b.king[0]) << "," << int(b.king[1]) << " pieces";
    for (int i = 0; i < b.count; ++i) s << " " << int(b.code[i]) << "@" << int(b.square[i]);
    s << ": expected " << expected << ", got " << (found ? std::to_string(got) : "nothing") << "\n";
    first += s.str();
  }
};

// Probes positions of one ending: every node's own board and, with `all_images`, every image
// of it under the board's symmetries (else one image picked at random per node).
Disagreements probe_ending(const tb_test::GeneratedTables& tables, const char* ending, bool all_images) {
  Material m;
  EXPECT_TRUE(parse_material(ending, m));
  if (!is_canonical(m)) m = colour_flipped(m);
  const SolvedTable* table = tables.set.find(m);
  EXPECT_NE(table, nullptr) << ending;
  Disagreements d;
  if (!table) return d;
  board::Position& p = tb_test::scratch_position();
  std::mt19937 rng(12345);
  EndgameBoard images[8];
  for (uint64_t node = 0; node < table->space.count; ++node) {
    const uint8_t v = table->value[node];
    if (v == VALUE_ILLEGAL) continue;
    const int n = symmetric_images(table->space, board_of(table->space, node), images);
    for (int k = 0; k < (all_images ? n : 2); ++k) {
      const EndgameBoard& b = all_images || k == 0 ? images[k] : images[1 + rng() % (n - 1)];
      tb_test::set_from_board(p, b);
      ++d.checked;
      int got = 0;
      bool found = probe_totalbase(p, got);
      if (!found || got != tb_test::expected_totalbase(v)) {
        ++d.totalbase;
        d.note("TotalBase", b, tb_test::expected_totalbase(v), got, found);
      }
      found = probe_triplebase(p, got);
      if (!found || got != tb_test::expected_triplebase(v)) {
        ++d.triplebase;
        d.note("TripleBase", b, tb_test::expected_triplebase(v), got, found);
      }
    }
  }
  return d;
}

void expect_agreement(const tb_test::GeneratedTables& tables, const char* ending, bool all_images) {
  const Disagreements d = probe_ending(tables, ending, all_images);
  EXPECT_GT(d.checked, 0u) << ending;
  EXPECT_EQ(d.totalbase, 0u) << ending << "\n" << d.first;
  EXPECT_EQ(d.triplebase, 0u) << ending << "\n" << d.first;
}

TEST(ProbeAgreement, ThreeManEndingsInEverySymmetricImage) {
  // Small blocks: these tables span several chunks of 65536 positions.
  const tb_test::GeneratedTables tables({"KQK", "KRK", "KPK"}, SMALL_BLOCK_UNIT);
  for (const char* e : {"KQK", "KRK", "KPK", "KKQ", "KKP", "KBK", "KNK"}) expect_agreement(tables, e, true);
}

TEST(ProbeAgreement, KBNKWithLargeBlocks) {
  const tb_test::GeneratedTables tables({"KBNK"}, LARGE_BLOCK_UNIT);
  expect_agreement(tables, "KBNK", false);
}

TEST(ProbeAgreement, KQKR) {
  const tb_test::GeneratedTables tables({"KQKR"});
  expect_agreement(tables, "KQKR", false);
}

TEST(ProbeAgreement, KRKPWithThePromotionsItReaches) {
  const tb_test::GeneratedTables tables({"KRKP"});
  expect_agreement(tables, "KRKP", false);
}

}  // namespace
