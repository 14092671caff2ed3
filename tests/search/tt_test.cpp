#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

#include "search/tt.h"

using namespace search;

namespace {

// The fields of an entry that the store rules decide, comparable in one expectation.
struct Fields {
  uint32_t check;
  int flags, upper_depth, upper_value, lower_depth, lower_value, move;
  bool operator==(const Fields&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{check " << f.check << " flags " << f.flags << " upper " << f.upper_depth << "/" << f.upper_value
            << " lower " << f.lower_depth << "/" << f.lower_value << " move " << f.move << "}";
}

class TransTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tt_resize(1).ok); }
  void SetUp() override { tt_clear(); }

  // Keys with the same low half share a bucket; the high half is the check word.
  static uint64_t key(uint32_t check, uint32_t low = 0x5678) { return uint64_t(check) << 32 | low; }
  static TTEntry slot(uint64_t k, int i) { return tt_read(tt_bucket(k)[i]); }
  static Fields fields(uint64_t k, int i) {
    const TTEntry e = slot(k, i);
    return {e.check, e.flags, e.upper_depth, e.upper_value, e.lower_depth, e.lower_value, e.move};
  }
  // Bucket slot of each check word (-1 when absent), one character per slot: "ABC." etc.
  static std::string layout(uint64_t k) {
    std::string s;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
      const uint32_t c = slot(k, i).check;
      s += c == 0 ? '.' : char('A' + c - 1);
    }
    return s;
  }
};

const uint64_t A = uint64_t(1) << 32 | 0x5678, B = uint64_t(2) << 32 | 0x5678;
const uint64_t C = uint64_t(3) << 32 | 0x5678, D = uint64_t(4) << 32 | 0x5678;
const uint64_t E = uint64_t(5) << 32 | 0x5678, F = uint64_t(6) << 32 | 0x5678;

TEST_F(TransTableTest, SizeFollowsHashOption) {
  const struct { int64_t mb; uint64_t entries; } cases[] = {
      {-7, 65536}, {0, 65536}, {1, 65536}, {2, 131072}, {3, 131072}, {48, 2097152},
      {65536, uint64_t(1) << 32}, {1 << 30, uint64_t(1) << 32},
  };
  for (const auto& c : cases) EXPECT_EQ(tt_entries_for_mb(c.mb), c.entries) << "Hash " << c.mb;

  const TTResizeResult r = tt_resize(48);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mb, 32u);
  EXPECT_EQ(trans_table.entry_count, 2097152u);
  EXPECT_EQ(trans_table.mask, 2097152u - 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(trans_table.entries) % 64, 0u);
  // A key whose low half is all ones still lands inside the table, on a bucket boundary.
  EXPECT_EQ(tt_bucket(0xFFFFFFFFu) - trans_table.entries, 2097152 - 4);
  for (uint64_t i = 0; i < trans_table.entry_count; i += 4099) {
    const TTEntry e = tt_read(trans_table.entries[i]);
    ASSERT_EQ(e.check | e.flags | e.upper_depth | e.lower_depth | e.move, 0u);
    ASSERT_EQ(e.age, 128);
  }
  EXPECT_EQ(tt_age, 0);
  EXPECT_EQ(tt_resize(0).mb, 1u);
}

// Run in a child process: limits the address space to what the process already maps plus
// 256 MB, asks for a 1 GB table and answers 0 when the old table survived unchanged.
int resize_to_1gb_under_address_limit() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = rlim_t(pages) * 4096 + (rlim_t(256) << 20);
  const rlimit rl{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &rl) != 0) return 2;
  const TTResizeResult r = tt_resize(1024);
  const bool kept = !r.ok && r.mb == 1 && trans_table.entry_count == 65536 && tt_hash_move(A) == 0x123 && tt_age == 1;
  return kept ? 0 : 1;
}

TEST_F(TransTableTest, FailedResizeKeepsTheOldTable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit defeats the sanitizers' shadow memory";
#endif
  tt_store_lower(A, 0x123, 5, 42);
  ++tt_age;
  EXPECT_EXIT(std::exit(resize_to_1gb_under_address_limit()), ::testing::ExitedWithCode(0), "");
}

TEST_F(TransTableTest, VictimIsOldestThenShallowestThenFirst) {
  // After a clear every entry looks 128 searches old, so stores fill the bucket in order.
  tt_store_upper(A, 10, 0);
  tt_store_upper(B, 4, 0);
  tt_store_lower(C, 0x111, 8, 0);
  tt_store_exact(D, 0x222, 4, 0);
  EXPECT_EQ(layout(A), "ABCD");

  // Same age everywhere: the shallowest entry goes, the first of two equal ones.
  tt_store_upper(E, 12, 0);
  EXPECT_EQ(layout(A), "AECD");

  // One search later the old entries go first, the shallowest of them first, and even the
  // deepest old entry is given up before a shallow entry of the current search.
  ++tt_age;
  tt_store_upper(B, 1, 0);
  EXPECT_EQ(layout(A), "AECB");
  tt_store_upper(D, 1, 0);
  EXPECT_EQ(layout(A), "AEDB");
  tt_store_upper(C, 1, 0);
  EXPECT_EQ(layout(A), "CEDB");
  tt_store_upper(F, 1, 0);
  EXPECT_EQ(layout(A), "CFDB");
}

TEST_F(TransTableTest, AgeDifferenceWrapsAround) {
  tt_age = 255;
  tt_store_upper(A, 20, 0);
  tt_age = 0;
  tt_store_upper(B, 2, 0);
  tt_store_upper(C, 2, 0);
  tt_store_upper(D, 2, 0);
  EXPECT_EQ(layout(A), "ABCD");
  tt_age = 1;  // A is two searches old (1 - 255 mod 256), the others one
  tt_store_upper(E, 2, 0);
  EXPECT_EQ(layout(A), "EBCD");
}

TEST_F(TransTableTest, BoundsShareOneEntry) {
  tt_store_lower(A, 0x8123, 6, 50);  // bit 15 of a list word never reaches the table
  tt_store_upper(A, 8, 80);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_LOWER | TT_UPPER, 8, 80, 6, 50, 0x123}));

  // A lower bound without a move, as a null-move cutoff stores it, erases the move.
  tt_store_lower(A, 0, 7, 60);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_LOWER | TT_UPPER, 8, 80, 7, 60, 0}));

  // A shallower bound may not replace a deeper one: it goes to another entry.
  tt_store_upper(A, 5, 70);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_LOWER | TT_UPPER, 8, 80, 7, 60, 0}));
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_UPPER, 5, 70, 0, 0, 0}));

  // Depths beyond the byte are kept at 255 rather than wrapping to a shallow depth.
  tt_store_lower(B, 0x55, 300, 1);
  EXPECT_EQ(slot(B, 2).lower_depth, 255);
}

TEST_F(TransTableTest, ExactEntryIsNotUpdatedByPlainBounds) {
  tt_store_exact(A, 0x321, 10, 30);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_EXACT, 10, 30, 10, 30, 0x321}));
  tt_store_upper(A, 12, 5);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_EXACT, 10, 30, 10, 30, 0x321}));
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_UPPER, 12, 5, 0, 0, 0}));
  // The next plain bound joins the first non-exact copy.
  tt_store_lower(A, 0x456, 12, 90);
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_LOWER | TT_UPPER, 12, 5, 12, 90, 0x456}));
  EXPECT_EQ(layout(A), "AA..");
}

TEST_F(TransTableTest, CutNodeUpperBoundReplacesOnlyCutNodeOrMissingUpperBounds) {
  tt_store_cut_upper(A, 8, -10);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_UPPER | TT_CUT_UPPER, 8, -10, 0, 0, 0}));
  tt_store_cut_upper(A, 9, -12);  // deeper cut-node bound: in place
  tt_store_cut_upper(A, 4, -20);  // shallower: elsewhere
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_UPPER | TT_CUT_UPPER, 9, -12, 0, 0, 0}));
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_UPPER | TT_CUT_UPPER, 4, -20, 0, 0, 0}));

  // A plain upper bound clears the mark; a cut-node bound then cannot replace it.
  tt_store_upper(B, 6, 3);
  tt_store_cut_upper(B, 10, 1);
  EXPECT_EQ(fields(B, 2), (Fields{2, TT_UPPER, 6, 3, 0, 0, 0}));
  EXPECT_EQ(fields(B, 3), (Fields{2, TT_UPPER | TT_CUT_UPPER, 10, 1, 0, 0, 0}));
  tt_store_upper(A, 9, 7);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_UPPER, 9, 7, 0, 0, 0}));

  // An entry with only a lower bound takes a cut-node upper bound in place.
  tt_clear();
  tt_store_lower(C, 0x77, 6, 40);
  tt_store_cut_upper(C, 8, 45);
  EXPECT_EQ(fields(C, 0), (Fields{3, TT_LOWER | TT_UPPER | TT_CUT_UPPER, 8, 45, 6, 40, 0x77}));
}

TEST_F(TransTableTest, AllNodeLowerBoundReplacesOnlyAllNodeOrMissingLowerBounds) {
  tt_store_all_lower(A, 0x99, 8, 10);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_LOWER | TT_ALL_LOWER, 0, 0, 8, 10, 0x99}));
  tt_store_lower(A, 0x98, 8, 12);  // a plain lower bound clears the mark
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_LOWER, 0, 0, 8, 12, 0x98}));
  tt_store_all_lower(A, 0x97, 12, 15);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_LOWER, 0, 0, 8, 12, 0x98}));
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_LOWER | TT_ALL_LOWER, 0, 0, 12, 15, 0x97}));

  tt_store_upper(B, 6, -5);
  tt_store_all_lower(B, 0x42, 6, -8);
  EXPECT_EQ(fields(B, 2), (Fields{2, TT_LOWER | TT_UPPER | TT_ALL_LOWER, 6, -5, 6, -8, 0x42}));
}

TEST_F(TransTableTest, ExactStoreEmptiesLaterShallowerCopies) {
  tt_store_upper(A, 2, 0);      // slot 0
  tt_store_cut_upper(A, 9, 0);  // may not join a plain upper bound: slot 1
  tt_store_upper(A, 1, 0);      // too shallow for either: slot 2
  tt_store_upper(B, 3, 0);      // slot 3
  ASSERT_EQ(layout(A), "AAAB");
  tt_age = 7;
  tt_store_exact(A, 0x135, 5, 25);
  // The first copy not above the depth takes the result; a later deeper copy stays, a later
  // shallower one is emptied and aged 128 searches, so it is the next victim.
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_EXACT, 5, 25, 5, 25, 0x135}));
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_UPPER | TT_CUT_UPPER, 9, 0, 0, 0, 0}));
  EXPECT_EQ(fields(A, 2), (Fields{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(slot(A, 2).age, uint8_t(7 - 128));
  tt_store_upper(C, 30, 0);
  EXPECT_EQ(layout(A), "AACB");

  // A deeper first copy is passed over.
  tt_clear();
  tt_store_upper(A, 6, 0);
  tt_store_upper(A, 4, 0);
  tt_store_exact(A, 0x136, 5, 26);
  EXPECT_EQ(fields(A, 0), (Fields{1, TT_UPPER, 6, 0, 0, 0, 0}));
  EXPECT_EQ(fields(A, 1), (Fields{1, TT_EXACT, 5, 26, 5, 26, 0x136}));
}

TEST_F(TransTableTest, EntryMixedFromTwoWritesMatchesNoKey) {
  tt_store_lower(A, 0x101, 8, 50);
  tt_store_lower(B, 0x202, 8, 60);
  // Two threads overwriting one slot can leave A's head with B's body.
  TTSlot* bucket = tt_bucket(A);
  bucket[0].body = bucket[1].body;
  TTEntry e;
  EXPECT_FALSE(tt_match(bucket[0], tt_check_of(A), e));
  EXPECT_FALSE(tt_match(bucket[0], tt_check_of(B), e));
  EXPECT_EQ(tt_hash_move(A), 0);
  tt_store_lower(A, 0x103, 4, 70);  // not joined to the mixed entry's words
  EXPECT_EQ(layout(A), "ABA.");
  ASSERT_TRUE(tt_match(bucket[2], tt_check_of(A), e));
  EXPECT_EQ(e.lower_value, 70);
}

TEST_F(TransTableTest, HashMoveComesFromTheDeepestLowerBound) {
  tt_store_lower(A, 0x101, 8, 0);
  tt_store_lower(A, 0x102, 4, 0);  // second copy, shallower
  tt_store_lower(B, 0x103, 20, 0);  // another key in the bucket
  EXPECT_EQ(tt_hash_move(A), 0x101);
  EXPECT_EQ(tt_hash_move(B), 0x103);
  EXPECT_EQ(tt_hash_move(C), 0);
  tt_store_lower(A, 0, 9, 0);  // a null-move bound leaves the deepest copy without a move
  EXPECT_EQ(tt_hash_move(A), 0x102);
}

TEST_F(TransTableTest, PvTableKeepsWholeKeysOfExactResults) {
  // pv_table buckets come from key bits 2-15: these keys share one and differ in the rest.
  const uint64_t p[6] = {0x10000004, 0x20000004, 0x30000004, 0x40000004, 0x50000004, 0x60000004};
  tt_store_exact(p[0], 0x201, 5, 11);
  tt_store_exact(p[1], 0x202, 3, 12);
  tt_store_exact(p[2], 0x203, 7, 13);
  tt_store_exact(p[3], 0x204, 3, 14);
  PVEntry e;
  ASSERT_TRUE(pv_lookup(p[2], e));
  EXPECT_EQ(e.move, 0x203);
  EXPECT_EQ(e.value, 13);
  EXPECT_EQ(e.depth, 7);
  EXPECT_FALSE(pv_lookup(p[4], e));
  EXPECT_EQ(pv_move(p[4]), 0);

  tt_store_exact(p[2], 0x213, 1, 15);  // same key: updated in place, even when shallower
  ASSERT_TRUE(pv_lookup(p[2], e));
  EXPECT_EQ(e.move, 0x213);
  EXPECT_EQ(e.depth, 1);
  tt_store_exact(p[4], 0x205, 9, 16);  // full bucket: the shallowest goes
  EXPECT_EQ(pv_move(p[2]), 0);
  EXPECT_EQ(pv_move(p[4]), 0x205);
  tt_store_exact(p[5], 0x206, 9, 17);  // two equally shallow: the first goes
  EXPECT_EQ(pv_move(p[1]), 0);
  EXPECT_EQ(pv_move(p[3]), 0x204);
  EXPECT_EQ(pv_move(p[0]), 0x201);

  tt_clear();
  EXPECT_EQ(pv_move(p[4]), 0);
}

// Threads storing into and probing the same buckets: the table must stay usable, and a
// ThreadSanitizer build must find no data race in it.
TEST_F(TransTableTest, SharedByThreadsWithoutLocks) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      uint64_t x = 0x9E3779B97F4A7C15ULL * (t + 1);
      for (int i = 0; i < 20000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const uint64_t k = (x & 0x7000000000000000ULL) | (x & 0x3C);  // few keys, few buckets
        const int depth = int(x >> 40) & 31, value = int(x >> 20) & 1023;
        switch (x >> 61 & 3) {
          case 0: tt_store_upper(k, depth, value); break;
          case 1: tt_store_lower(k, board::Move(x), depth, value); break;
          case 2: tt_store_exact(k, board::Move(x), depth, value); break;
          default:
            for (int j = 0; j < TT_BUCKET_ENTRIES; ++j)
              if (tt_read(tt_bucket(k)[j]).check == tt_check_of(k)) tt_refresh_age(tt_bucket(k)[j]);
            (void)tt_hash_move(k);
            (void)pv_move(k);
        }
      }
    });
  for (std::thread& t : threads) t.join();
  tt_store_exact(A, 0x1AB, 40, 1);
  EXPECT_EQ(tt_hash_move(A), 0x1AB);
}

}  // namespace
