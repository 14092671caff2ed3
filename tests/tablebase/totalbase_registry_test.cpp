// TotalBase registration and the block cache: the scan and registration lines, repeated and
// missing directories, index files that fail, the registry limit, cache sizes, fetching
// blocks of both units, and the limit on open data files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tablebase/block_cache.h"
#include "tablebase/compress.h"
#include "tablebase/naming.h"
#include "tablebase/totalbase_registry.h"
#include "tb_fixtures.h"

using namespace tablebase;
using Bytes = std::vector<uint8_t>;

namespace {

std::string captured_output() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Recognisable position bytes: never 0, never a run digit.
Bytes pattern(uint64_t size) {
  Bytes b(size);
  for (uint64_t i = 0; i < size; ++i) b[i] = uint8_t((i / 3 * 7 + i / 65536) % 200 + 1);
  return b;
}

uint64_t table_size(const char* name) {
  char internal[INTERNAL_NAME_SIZE];
  uint8_t codes[MAX_SLOTS];
  EXPECT_TRUE(totalbase_name_to_codes(name, internal) && internal_name_to_slot_codes(internal, codes));
  return make_totalbase_shape(codes).size;
}

void write_table(const std::string& dir, const char* form, uint32_t unit) {
  std::filesystem::create_directories(dir);
  const Bytes bytes = pattern(table_size(form));
  ASSERT_TRUE(write_totalbase(dir, form, bytes.data(), bytes.size(), unit));
}

// A fresh registry, quietly.
void reset_registry() {
  testing::internal::CaptureStdout();
  init_totalbases();
  captured_output();
}

TEST(TotalBaseCache, SizeIsRoundedDownToAPowerOfTwo) {
  struct Case { int64_t asked, megabytes; };
  for (const Case c : {Case{3, 2}, {1, 1}, {0, 1}, {-5, 1}, {1024, 1024}, {1500, 1024}}) {
    testing::internal::CaptureStdout();
    resize_totalbase_cache(c.asked);
    EXPECT_EQ(captured_output(), "TotalBaseCache is " + std::to_string(c.megabytes) + "mb + (1mb)\n");
    EXPECT_EQ(totalbase_cache_slots_per_way(), uint32_t(4 * c.megabytes));
  }
  reset_registry();
}

TEST(TotalBaseRegistration, ScanLinesRegistrationAndASecondScan) {
  tb_test::TempDir dir;
  write_table(dir.path + "/4", "KQKR", SMALL_BLOCK_UNIT);
  // The index and data file in lower case, as a case-insensitive system would not mind.
  std::filesystem::rename(dir.path + "/4/iCOMP.KQKR", dir.path + "/4/icomp.kqkr");
  std::filesystem::rename(dir.path + "/4/COMP.KQKR", dir.path + "/4/comp.kqkr");
  write_table(dir.path, "KQK", SMALL_BLOCK_UNIT);
  reset_registry();

  testing::internal::CaptureStdout();
  register_totalbase_directories(dir.path);
  const std::string d = dir.path;
  const uint64_t entries = 1 + (table_size("KQK") + 65535) / 65536 + 1 + (table_size("KQKR") + 65535) / 65536;
  EXPECT_EQ(captured_output(),
            "info string Reading directory " + d + "\n" +
                "info string Register LurraTotalBase #0 KQK\n" +
                "info string Reading directory " + d + "/3\n" +
                "info string Directory " + d + "/3 not found\n" +
                "info string Reading directory " + d + "/4\n" +
                "info string Register LurraTotalBase #1 KQKR\n" +
                "info string Reading directory " + d + "/5\n" +
                "info string Directory " + d + "/5 not found\n" +
                "info string Reading directory " + d + "/6\n" +
                "info string Directory " + d + "/6 not found\n" +
                "info string Reading directory " + d + "/Z\n" +
                "info string Directory " + d + "/Z not found\n" +
                "info string 2 LurraTotalBases registered with " + std::to_string(entries) +
                " indici 0mb\n");
  ASSERT_EQ(totalbase_registry.size(), 2u);
  EXPECT_EQ(totalbase_registry[1].file_name, "KQKR");
  EXPECT_EQ(totalbase_registry[1].directory, d + "/4/");
  EXPECT_TRUE(totalbase_registry[1].usable);
  const uint8_t* block = fetch_block(totalbase_registry[1], 70000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[70000 % 65536], pattern(70001)[70000]);

  // The same directory again: the scan lines again, nothing new, the same summary count.
  testing::internal::CaptureStdout();
  register_totalbase_directories(dir.path);
  const std::string again = captured_output();
  EXPECT_EQ(again.find("Register"), std::string::npos);
  EXPECT_NE(again.find("info string Reading directory " + d + "/4\n"), std::string::npos);
  EXPECT_NE(again.find("info string 2 LurraTotalBases registered with " + std::to_string(entries)),
            std::string::npos);
  EXPECT_EQ(totalbase_registry.size(), 2u);
}

TEST(TotalBaseRegistration, FailingIndexFilesLeaveTheTotalBaseUnusable) {
  tb_test::TempDir dir;
  reset_registry();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(register_totalbase_file("KRK", dir.path));
  EXPECT_EQ(captured_output(), "info string Register LurraTotalBase #0 KRK\nFOPEN failed " +
                                   dir.path + "/iCOMP.KRK\n");
  std::ofstream(dir.path + "/iCOMP.KBK") << "not an index file";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(register_totalbase_file("KBK", dir.path));
  EXPECT_EQ(captured_output(), "info string Register LurraTotalBase #1 KBK\nDATA failed " +
                                   dir.path + "/iCOMP.KBK\n");
  for (TotalBaseRecord& r : totalbase_registry) {
    EXPECT_FALSE(r.usable);
    EXPECT_EQ(fetch_block(r, 0), nullptr);
  }
  // Names that are no TotalBase are not registered at all.
  testing::internal::CaptureStdout();
  for (const char* name : {".KQK", "KXK", "KKZ", "KQQQKRR", "KRK"}) EXPECT_FALSE(register_totalbase_file(name, dir.path)) << name;
  EXPECT_EQ(captured_output(), "");
}

TEST(TotalBaseRegistration, RegistryHoldsAtMost1024TotalBases) {
  tb_test::TempDir dir;
  reset_registry();
  // Every set of one to four pieces: 1364 distinct TotalBases.
  const std::string letters = "PNBRQZpnbrq";
  std::vector<std::string> names;
  std::function<void(const std::string&, size_t)> extend = [&](const std::string& name, size_t from) {
    if (!name.empty()) names.push_back(name);
    if (name.size() == 4) return;
    for (size_t i = from; i < letters.size(); ++i) extend(name + letters[i], i);
  };
  extend("", 0);
  ASSERT_EQ(names.size(), 1364u);
  testing::internal::CaptureStdout();
  for (const std::string& n : names) register_totalbase_file(n, dir.path);
  captured_output();
  EXPECT_EQ(totalbase_registry.size(), size_t(MAX_TOTALBASES));
}

TEST(TotalBaseBlocks, BothBlockUnitsServeTheirBlocks) {
  tb_test::TempDir dir;
  for (uint32_t unit : {SMALL_BLOCK_UNIT, LARGE_BLOCK_UNIT}) {
    write_table(dir.path, "KQKR", unit);
    reset_registry();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(register_totalbase_file("KQKR", dir.path));
    captured_output();
    TotalBaseRecord& r = totalbase_registry[0];
    EXPECT_EQ(r.chunk_index.block_unit, unit);
    const Bytes expected = pattern(r.shape.size);
    // Blocks 0 and 15 come from the first and last directory entry of a large chunk.
    for (uint64_t p : {uint64_t(0), uint64_t(65535), uint64_t(983040), uint64_t(1048575),
                       uint64_t(1048576), r.shape.size - 1}) {
      const uint8_t* block = fetch_block(r, p);
      ASSERT_NE(block, nullptr) << p;
      EXPECT_EQ(block[p % 65536], expected[p]) << p;
    }
    const BlockCacheCounters before = block_cache_counters();
    EXPECT_NE(fetch_block(r, 983041), nullptr);
    EXPECT_EQ(block_cache_counters().hits, before.hits + 1);
  }
}

TEST(TotalBaseBlocks, ADamagedDataFileFailsTheFetch) {
  tb_test::TempDir dir;
  write_table(dir.path, "KQKR", SMALL_BLOCK_UNIT);
  std::filesystem::resize_file(dir.path + "/COMP.KQKR", 1000);
  for (bool removed : {false, true}) {
    if (removed) std::filesystem::remove(dir.path + "/COMP.KQKR");
    reset_registry();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(register_totalbase_file("KQKR", dir.path));
    captured_output();
    EXPECT_EQ(fetch_block(totalbase_registry[0], 200000), nullptr) << removed;
    EXPECT_EQ(fetch_block(totalbase_registry[0], 200000), nullptr) << "not cached";
  }
}

TEST(TotalBaseBlocks, OpeningThe64thDataFileClosesTheOthers) {
  tb_test::TempDir dir;
  // 65 small TotalBases: one queen or rook for the side to move against one other piece.
  const char* own[] = {"Q", "R", "B", "N", "P"};
  const char* other[] = {"", "Q", "R", "B", "N", "P", "QQ", "RR", "BB", "NN", "PP", "QR", "QB"};
  std::vector<std::string> forms;
  for (const char* a : own)
    for (const char* b : other) forms.push_back(std::string("K") + a + "K" + b);
  ASSERT_EQ(forms.size(), 65u);
  for (const std::string& f : forms) {
    std::filesystem::create_directories(dir.path);
    const Bytes bytes(65536 * 2, 2);
    ASSERT_TRUE(write_totalbase(dir.path, f, bytes.data(), bytes.size(), SMALL_BLOCK_UNIT));
  }
  reset_registry();
  testing::internal::CaptureStdout();
  resize_totalbase_cache(64);  // room for every block fetched here
  for (const std::string& f : forms) ASSERT_TRUE(register_totalbase_file(f, dir.path)) << f;
  captured_output();
  for (int i = 0; i < 63; ++i) ASSERT_NE(fetch_block(totalbase_registry[i], 0), nullptr);
  for (int i = 0; i < 63; ++i) EXPECT_NE(totalbase_registry[i].data_file, nullptr);
  ASSERT_NE(fetch_block(totalbase_registry[63], 0), nullptr);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(totalbase_registry[i].data_file, nullptr) << i;
  EXPECT_NE(totalbase_registry[63].data_file, nullptr);
  // A cached block needs no file; a new block opens the file again.
  EXPECT_NE(fetch_block(totalbase_registry[0], 1), nullptr);
  EXPECT_EQ(totalbase_registry[0].data_file, nullptr);
  EXPECT_NE(fetch_block(totalbase_registry[0], 65536), nullptr);
  EXPECT_NE(totalbase_registry[0].data_file, nullptr);
}

}  // namespace
