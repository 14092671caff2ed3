// The start-up's memory helpers: zeroed tables that are cleared by handing their pages back,
// and independent tasks spread over threads.
#include "io/zeroed_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/parallel_tasks.h"

namespace {

constexpr size_t TABLE_BYTES = 5 * io::ZEROED_PAGE + 123;

alignas(io::ZEROED_PAGE) unsigned char static_table[8 * io::ZEROED_PAGE];

bool all_zero(const unsigned char* begin, size_t bytes) {
  return std::all_of(begin, begin + bytes, [](unsigned char b) { return b == 0; });
}

TEST(ZeroedMemory, FreshTablesReadAsZeroAndClearsZeroExactlyTheirRange) {
  auto* table = static_cast<unsigned char*>(io::allocate_zeroed(TABLE_BYTES));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % io::ZEROED_PAGE, 0u);
  EXPECT_TRUE(all_zero(table, TABLE_BYTES));
  std::memset(table, 0xA5, TABLE_BYTES);
  io::clear_zeroed(table, TABLE_BYTES);
  EXPECT_TRUE(all_zero(table, TABLE_BYTES));
  io::free_zeroed(table, TABLE_BYTES);

  // A static page-aligned table, cleared in a range that starts and ends inside pages: the
  // pages wholly inside go back, the partial ones are written, and nothing outside changes.
  std::memset(static_table, 0x5A, sizeof static_table);
  const size_t begin = 100, end = sizeof static_table - 200;
  io::clear_zeroed(static_table + begin, end - begin);
  EXPECT_TRUE(all_zero(static_table + begin, end - begin));
  EXPECT_TRUE(
      std::all_of(static_table, static_table + begin, [](unsigned char b) { return b == 0x5A; }));
  EXPECT_TRUE(std::all_of(static_table + end, static_table + sizeof static_table,
                          [](unsigned char b) { return b == 0x5A; }));
  // A range within one page is simply written.
  io::clear_zeroed(static_table + 10, 20);
  EXPECT_TRUE(all_zero(static_table + 10, 20));
  EXPECT_EQ(static_table[9], 0x5A);
}

TEST(ParallelTasks, EveryTaskRunsOnce) {
  for (int count : {0, 1, 9, 100}) {
    std::vector<std::atomic<int>> runs(size_t(std::max(count, 1)));
    io::run_in_parallel(count, [&runs](int task) { runs[size_t(task)].fetch_add(1); });
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(runs[size_t(i)].load(), 1) << "task " << i << " of " << count;
  }
}

}  // namespace
