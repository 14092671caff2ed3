// TotalBase registration and the block cache: the scan and registration lines, repeated and
// missing directories, index files that fail, the registry limit, cache sizes, fetching
// blocks of both units, and the limit on open data files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tablebase/block_cache.h"
#include "tablebase/check_file.h"
#include "tablebase/compress.h"
#include "tablebase/naming.h"
#include "tablebase/totalbase_registry.h"
#include "tb_fixtures.h"

using namespace tablebase;
using Bytes = std::vector<uint8_t>;

namespace {

// Ends the capture that the last CaptureStdout began and returns its text. The flush comes first,
// because text still in the stdio buffer would otherwise miss the capture and turn up later. gtest
// allows one stdout capture at a time, so each CaptureStdout must be paired with a call of this
// before the next one starts.
std::string captured_output() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Recognisable position bytes, different for each table: never 0, never a run digit.
uint8_t pattern_byte(const std::string& form, uint64_t i) {
  // A value holds for three positions, moves on by 7 and gets one more per 65536-byte block. The
  // name enters through its length, 39 for KQK and 52 for KQKR. For KQKR at 70000: 23333 * 7 + 1 +
  // 52 = 163384, which is 184 modulo 200, so the byte is 185.
  return uint8_t((i / 3 * 7 + i / 65536 + 13 * form.size()) % 200 + 1);
}
Bytes pattern(const std::string& form, uint64_t size) {
  Bytes b(size);
  for (uint64_t i = 0; i < size; ++i) b[i] = pattern_byte(form, i);
  return b;
}

// Number of positions of the named table, which is also the size of its uncompressed bytes. The
// two conversions run in this order because the second reads the buffer the first fills. The check
// is an EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
uint64_t table_size(const char* name) {
  char internal[INTERNAL_NAME_SIZE];
  uint8_t codes[MAX_SLOTS];
  EXPECT_TRUE(totalbase_name_to_codes(name, internal) && internal_name_to_slot_codes(internal, codes));
  return make_totalbase_shape(codes).size;
}

// Leaves a full set for the form in dir: the data file COMP, the index iCOMP and the check file
// cCOMP. A failed ASSERT leaves just this helper, and the calling test goes on.
void write_table(const std::string& dir, const char* form, uint32_t unit) {
  std::filesystem::create_directories(dir);
  const Bytes bytes = pattern(form, table_size(form));
  ASSERT_TRUE(write_totalbase(dir, form, bytes.data(), bytes.size(), unit));
}

// Flips one byte of a file.
void flip_byte(const std::string& path, uint64_t at) {
  // Opened for both reading and writing, so the rest of the file and its size stay as they are.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(std::streamoff(at));
  // The exclusive or changes the byte whatever its value, so the damage is certain; a second flip
  // at the same place would undo it.
  const char c = char(f.get() ^ 0x20);
  // Reading moved the position on by one. A file stream also needs a seek between a read and the
  // write that follows it.
  f.seekp(std::streamoff(at));
  f.put(c);
}

// Replaces a file by a FIFO.
void make_fifo(const std::string& path) {
  // mkfifo fails on a path that exists, so the regular file has to go first.
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// A fresh registry, quietly.
void reset_registry() {
  // Takes a capture of its own, so it must be called before a test's CaptureStdout or after its
  // captured_output, not between them.
  testing::internal::CaptureStdout();
  init_totalbases();
  captured_output();
}

TEST(TotalBaseCache, SizeIsRoundedDownToAPowerOfTwo) {
  struct Case { int64_t asked, megabytes; };
  // Sizes between two powers go down (3 to 2, 1500 to 1024), while zero and negative sizes give
  // the minimum of 1. The first case spells out its type because the list's element type is
  // deduced from it.
  for (const Case c : {Case{3, 2}, {1, 1}, {0, 1}, {-5, 1}, {1024, 1024}, {1500, 1024}}) {
    testing::internal::CaptureStdout();
    resize_totalbase_cache(c.asked);
    EXPECT_EQ(captured_output(), "TotalBaseCache is " + std::to_string(c.megabytes) + "mb + (1mb)\n");
    // Each megabyte adds four slots to a way: 2 MB gives 8, 1024 MB gives 4096.
    EXPECT_EQ(totalbase_cache_slots_per_way(), uint32_t(4 * c.megabytes));
  }
  reset_registry();
}

// Puts one table in the directory itself and one in its subdirectory 4, then compares the whole
// output, so both the order of the scan and the numbers given along the way are fixed. A missing
// subdirectory is reported and the scan goes on. The second half scans again after one index file
// has gone.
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
  // With the small unit a table has one index entry more than it has blocks, and a partly filled
  // last block counts as a whole one. A table of 65537 positions would add 1 + 2 = 3.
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
  // The record has the name in upper case although the files on disk are in lower case, and its
  // directory ends in a slash.
  EXPECT_EQ(totalbase_registry[1].file_name, "KQKR");
  EXPECT_EQ(totalbase_registry[1].directory, d + "/4/");
  EXPECT_TRUE(totalbase_registry[1].usable);
  // fetch_block takes a position in the table but returns the start of the block holding it, so
  // the caller indexes with the remainder. Position 70000 is in block 1 at offset 4464.
  const uint8_t* block = fetch_block(totalbase_registry[1], 70000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[70000 % 65536], pattern_byte("KQKR", 70000));
  ASSERT_NE(fetch_block(totalbase_registry[0], 1000), nullptr);  // KQK's block 0, cached as #0

  // The same directory again replaces the registrations with what it holds now: KQK is gone,
  // KQKR is registered again under a new number, and no block cached for the old numbers is
  // served for the new ones.
  std::filesystem::remove(dir.path + "/iCOMP.KQK");
  testing::internal::CaptureStdout();
  register_totalbase_directories(dir.path);
  const std::string again = captured_output();
  // Number 0 belonged to KQK before this scan, which is what makes the cached block below a real
  // test.
  EXPECT_NE(again.find("info string Register LurraTotalBase #0 KQKR\n"), std::string::npos) << again;
  EXPECT_NE(again.find("info string 1 LurraTotalBases registered with "), std::string::npos) << again;
  ASSERT_EQ(totalbase_registry.size(), 1u);
  const uint64_t kqk_position = 1000;  // in block 0, which was cached for KQK as #0
  // The patterns differ here: KQKR has 184 at position 1000 and KQK has 171, so a block left over
  // from the old #0 would show.
  EXPECT_EQ(fetch_block(totalbase_registry[0], kqk_position)[kqk_position], pattern_byte("KQKR", kqk_position));
}

// The files of one TotalBase, made and then damaged in the test.
struct DamageCase {
  const char* what;
  // Runs on a private copy of a good set of files, after the case list has been built.
  std::function<void(const std::string& dir)> damage;
  // The text DIR in it is replaced by the directory when the case runs, as the path is not known
  // when the list is made.
  std::string message;  // after "info string TotalBase KQKR not registered: <dir>/"
};

// Each case damages its own copy of one good KQKR set and expects a refusal, one exact line and an
// empty registry. After the loop come the sets that are accepted with a remark, then names that
// are refused without a word.
TEST(TotalBaseRegistration, FilesThatFailTheirChecksAreNotRegistered) {
  auto write_bytes = [](const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
  tb_test::TempDir made;
  write_table(made.path, "KQKR", SMALL_BLOCK_UNIT);
  const uint64_t data_size = std::filesystem::file_size(made.path + "/COMP.KQKR");
  const std::string sizes = std::to_string(data_size);
  // The lambdas run later, in the loop below. Those capturing by reference use locals of this
  // test, which must therefore outlive the list.
  const std::vector<DamageCase> cases = {
      {"no index", [](const std::string& d) { std::filesystem::remove(d + "/iCOMP.KQKR"); }, "iCOMP.KQKR cannot be opened"},
      {"junk index", [&](const std::string& d) { write_bytes(d + "/iCOMP.KQKR", "not an index file"); },
       "iCOMP.KQKR is not an index file"},
      {"index of another table", [](const std::string& d) {
         // Makes a well-formed index of a real but different table, so the refusal comes from
         // comparing it with the name and not from failing to read it.
         const Bytes b = pattern("KQK", table_size("KQK"));
         write_totalbase(d, "KQK", b.data(), b.size(), SMALL_BLOCK_UNIT);
         std::filesystem::rename(d + "/iCOMP.KQK", d + "/iCOMP.KQKR");
       }, "iCOMP.KQKR does not index a table of KQKR"},
      {"no data file", [](const std::string& d) { std::filesystem::remove(d + "/COMP.KQKR"); }, "COMP.KQKR is missing"},
      {"empty data file", [](const std::string& d) { std::filesystem::resize_file(d + "/COMP.KQKR", 0); }, "COMP.KQKR is empty"},
      {"truncated data file", [](const std::string& d) { std::filesystem::resize_file(d + "/COMP.KQKR", 1000); },
       "COMP.KQKR is truncated (1000 bytes, " + std::string(sizes) + " expected)"},
      {"data file too long", [&](const std::string& d) { std::filesystem::resize_file(d + "/COMP.KQKR", data_size + 1); },
       "COMP.KQKR is too long (" + std::to_string(data_size + 1) + " bytes, " + sizes + " expected)"},
      {"unchecked and truncated", [](const std::string& d) {
         // With the check file gone, the index is the one file left that can tell the expected
         // size, so truncation has to be found without any CRCs.
         std::filesystem::remove(d + "/cCOMP.KQKR");
         std::filesystem::resize_file(d + "/COMP.KQKR", 1000);
       }, "COMP.KQKR is truncated (1000 bytes, " + sizes + " expected)"},
      {"damaged check file", [&](const std::string& d) { flip_byte(d + "/cCOMP.KQKR", 30); }, "cCOMP.KQKR is damaged"},
      {"cut check file", [&](const std::string& d) { std::filesystem::resize_file(d + "/cCOMP.KQKR", 40); },
       "cCOMP.KQKR is damaged"},
      {"index changed after the check file", [&](const std::string& d) { flip_byte(d + "/iCOMP.KQKR", 21); },
       "cCOMP.KQKR does not match DIR/iCOMP.KQKR"},
      // Another ending's files under this ending's names: their index and sizes fit.
      {"files of another ending", [](const std::string& d) {
         write_table(d, "KRKN", SMALL_BLOCK_UNIT);
         // All three files move together, so they agree with each other. Names of equal length
         // also get the same pattern bytes, which leaves the ending recorded in the check file to
         // tell the sets apart.
         for (const char* prefix : {"iCOMP.", "COMP.", "cCOMP."})
           std::filesystem::rename(d + "/" + prefix + "KRKN", d + "/" + prefix + "KQKR");
       }, "cCOMP.KQKR belongs to KRKN"},
      {"check file of another table size", [&](const std::string& d) {
         TotalBaseChecks checks;
         // The check file is read, changed and written back through its own functions, so it stays
         // well formed and the position count is what fails. Changing the bytes in place would be
         // reported as damage instead.
         ASSERT_EQ(read_check_file(d + "/cCOMP.KQKR", checks), CheckFileStatus::OK);
         ++checks.positions;
         ASSERT_TRUE(write_check_file(d + "/cCOMP.KQKR", checks));
       }, "cCOMP.KQKR belongs to a table of " + std::to_string(table_size("KQKR") + 1) + " positions, not " +
              std::to_string(table_size("KQKR"))},
      {"unreadable check file", [](const std::string& d) {
         std::filesystem::remove(d + "/cCOMP.KQKR");
         // Opening such a link fails although the name exists. This must be told apart from a
         // missing check file, which lets the table be used unchecked.
         std::filesystem::create_symlink("cCOMP.KQKR", d + "/cCOMP.KQKR");  // a link to itself
       }, "cCOMP.KQKR cannot be read"},
      // A FIFO in place of any of the files: never opened, or the engine would wait for good.
      {"index is a FIFO", [](const std::string& d) { make_fifo(d + "/iCOMP.KQKR"); }, "iCOMP.KQKR is not a regular file"},
      {"data file is a FIFO", [](const std::string& d) { make_fifo(d + "/COMP.KQKR"); }, "COMP.KQKR is not a regular file"},
      {"check file is a FIFO", [](const std::string& d) { make_fifo(d + "/cCOMP.KQKR"); },
       "cCOMP.KQKR is not a regular file"},
  };
  for (const DamageCase& c : cases) {
    tb_test::TempDir dir;
    // A fresh copy for each case keeps one kind of damage from reaching the next.
    std::filesystem::copy(made.path, dir.path, std::filesystem::copy_options::recursive);
    c.damage(dir.path);
    reset_registry();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(register_totalbase_file("KQKR", dir.path)) << c.what;
    std::string message = c.message;
    // Replaces the first DIR; no message in the list has more than one.
    if (message.find("DIR") != std::string::npos) message.replace(message.find("DIR"), 3, dir.path);
    // Comparing the whole text also rules out a registration line or a second complaint.
    EXPECT_EQ(captured_output(), "info string TotalBase KQKR not registered: " + dir.path + "/" + message + "\n")
        << c.what;
    EXPECT_TRUE(totalbase_registry.empty()) << c.what;
  }

  // A file written before check files existed is still used, and says so once.
  tb_test::TempDir dir;
  std::filesystem::copy(made.path, dir.path, std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir.path + "/cCOMP.KQKR");
  reset_registry();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(register_totalbase_file("KQKR", dir.path));
  EXPECT_EQ(captured_output(), "info string Register LurraTotalBase #0 KQKR\ninfo string TotalBase KQKR has no check file " +
                                   dir.path + "/cCOMP.KQKR, used unchecked\n");
  // Without block CRCs the block is still decoded and served.
  EXPECT_NE(fetch_block(totalbase_registry[0], 5), nullptr);

  // A check file of the earlier format, which names no ending, is still used, and says so.
  {
    tb_test::TempDir earlier;
    std::filesystem::copy(made.path, earlier.path, std::filesystem::copy_options::recursive);
    TotalBaseChecks checks;
    // The sizes and CRCs come from the good check file, so the rewritten one differs in its format
    // and in the missing name, not in what it says about the data.
    ASSERT_EQ(read_check_file(earlier.path + "/cCOMP.KQKR", checks), CheckFileStatus::OK);
    const Bytes unnamed = tb_test::earlier_format_check_file(checks);
    write_bytes(earlier.path + "/cCOMP.KQKR", std::string(unnamed.begin(), unnamed.end()));
    reset_registry();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(register_totalbase_file("KQKR", earlier.path));
    EXPECT_EQ(captured_output(), "info string Register LurraTotalBase #0 KQKR\ninfo string TotalBase KQKR: check file " +
                                     earlier.path + "/cCOMP.KQKR of an earlier format names no ending, taken for KQKR\n");
    // The CRCs of the blocks must reach the record from the earlier format too.
    EXPECT_EQ(totalbase_registry[0].block_crcs, checks.block_crcs);
  }

  // Names that are no TotalBase are not registered at all, and say nothing.
  testing::internal::CaptureStdout();
  // KQKR is the odd one here: it is a proper name with usable files in dir, but the block above
  // left it registered, and a repeated registration is refused silently. KQQQKRR has seven pieces.
  for (const char* name : {".KQK", "KXK", "KKZ", "KQQQKRR", "KQKR"}) EXPECT_FALSE(register_totalbase_file(name, dir.path)) << name;
  EXPECT_EQ(captured_output(), "");
}

// The scan reads the directory itself before its subdirectory 4, so the junk index is met first.
// Its refusal must use up neither the name nor the number 0, or the good copy could not be
// registered as #0.
TEST(TotalBaseRegistration, AJunkCopyGivesWayToAGoodOneFoundLater) {
  tb_test::TempDir dir;
  write_table(dir.path + "/4", "KQKQ", SMALL_BLOCK_UNIT);
  std::ofstream(dir.path + "/iCOMP.KQKQ") << "junk with a good name";
  reset_registry();
  testing::internal::CaptureStdout();
  register_totalbase_directories(dir.path);
  const std::string out = captured_output();
  // Searched for rather than compared whole, because the scan also prints a line for each
  // directory it reads.
  EXPECT_NE(out.find("info string TotalBase KQKQ not registered: " + dir.path + "/iCOMP.KQKQ is not an index file\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("info string Register LurraTotalBase #0 KQKQ\n"), std::string::npos) << out;
  ASSERT_EQ(totalbase_registry.size(), 1u);
  EXPECT_EQ(totalbase_registry[0].directory, dir.path + "/4/");
  EXPECT_EQ(fetch_block(totalbase_registry[0], 77)[77], pattern_byte("KQKQ", 77));
}

TEST(TotalBaseRegistration, RegistryHoldsAtMost1024TotalBases) {
  tb_test::TempDir dir;
  write_table(dir.path, "KQK", SMALL_BLOCK_UNIT);
  reset_registry();
  // Default records are enough to fill the registry to its limit without writing 1024 tables.
  totalbase_registry.resize(MAX_TOTALBASES);  // as if 1024 had been registered
  testing::internal::CaptureStdout();
  EXPECT_FALSE(register_totalbase_file("KQK", dir.path));
  captured_output();
  EXPECT_EQ(totalbase_registry.size(), size_t(MAX_TOTALBASES));
  reset_registry();
  testing::internal::CaptureStdout();
  // The same files register once the registry is empty, which shows that the refusal above came
  // from the limit and not from the files.
  EXPECT_TRUE(register_totalbase_file("KQK", dir.path));
  captured_output();
}

TEST(TotalBaseBlocks, BothBlockUnitsServeTheirBlocks) {
  tb_test::TempDir dir;
  for (uint32_t unit : {SMALL_BLOCK_UNIT, LARGE_BLOCK_UNIT}) {
    write_table(dir.path, "KQKR", unit);
    reset_registry();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(register_totalbase_file("KQKR", dir.path));
    captured_output();
    // A reference into the registry, good until the next reset or registration; each pass of the
    // loop takes a new one.
    TotalBaseRecord& r = totalbase_registry[0];
    EXPECT_EQ(r.chunk_index.block_unit, unit);
    const Bytes expected = pattern("KQKR", r.shape.size);
    // Blocks 0 and 15 come from the first and last directory entry of a large chunk.
    for (uint64_t p : {uint64_t(0), uint64_t(65535), uint64_t(983040), uint64_t(1048575),
                       uint64_t(1048576), r.shape.size - 1}) {
      // 65535 ends block 0, 983040 and 1048575 are the ends of block 15, 1048576 starts block 16
      // and with it the second large chunk, and the last position falls at the end of the table's
      // final block.
      const uint8_t* block = fetch_block(r, p);
      ASSERT_NE(block, nullptr) << p;
      EXPECT_EQ(block[p % 65536], expected[p]) << p;
    }
    // 983041 lies in block 15, fetched in the loop above, so this must be a cache hit. The test
    // compares with a copy taken just before, because the counters may already hold earlier hits.
    const BlockCacheCounters before = block_cache_counters();
    EXPECT_NE(fetch_block(r, 983041), nullptr);
    EXPECT_EQ(block_cache_counters().hits, before.hits + 1);
  }
}

// Damages blocks 3 and 5 and leaves block 4 between them whole. With the large unit all three
// share chunk 0, so the check has to work block by block and not refuse the whole chunk.
TEST(TotalBaseBlocks, ADamagedBlockIsNeverUsedAndNamedOnce) {
  for (uint32_t unit : {SMALL_BLOCK_UNIT, LARGE_BLOCK_UNIT}) {
    tb_test::TempDir dir;
    write_table(dir.path, "KQKR", unit);
    ChunkIndex index;
    ASSERT_EQ(read_chunk_index((dir.path + "/iCOMP.KQKR").c_str(), index), IndexStatus::OK);
    // Bytes inside block 3 and block 5: their chunk (small unit) or their place in chunk 0.
    auto inside_block = [&](uint64_t block) {
      // With the small unit a block is a chunk of its own, so its number indexes the chunk offsets
      // directly. The 20 bytes step into the block's compressed data.
      if (unit == SMALL_BLOCK_UNIT) return chunk_offset(index, block) + 20;
      std::ifstream f(dir.path + "/COMP.KQKR", std::ios::binary);
      uint8_t entry[4];
      // Chunk 0 starts at the beginning of the file with a directory of 8-byte entries, so the
      // entry of block 3 is at byte 24 and that of block 5 at byte 40.
      f.seekg(std::streamoff(8 * block));
      f.read(reinterpret_cast<char*>(entry), 4);
      // The first four bytes of an entry are the block's offset, low byte first: 10 02 00 00 in
      // hex is 528, giving 548. The cast gives both returns the same type, which a lambda with a
      // deduced return type requires.
      return uint64_t(entry[0] | entry[1] << 8 | entry[2] << 16 | entry[3] << 24) + 20;
    };
    // The flips leave the file size unchanged, so registration below still succeeds and the damage
    // comes to light when the block is fetched.
    flip_byte(dir.path + "/COMP.KQKR", inside_block(3));
    flip_byte(dir.path + "/COMP.KQKR", inside_block(5));
    reset_registry();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(register_totalbase_file("KQKR", dir.path));
    captured_output();
    TotalBaseRecord& r = totalbase_registry[0];
    testing::internal::CaptureStdout();
    EXPECT_EQ(fetch_block(r, 3 * 65536 + 9), nullptr);
    // A second probe of the same block must fail again, and quietly.
    EXPECT_EQ(fetch_block(r, 3 * 65536 + 10), nullptr);
    // Another damaged block of the same table is refused without a line of its own, so the output
    // below names block 3 alone.
    EXPECT_EQ(fetch_block(r, 5 * 65536), nullptr);
    const uint8_t* good = fetch_block(r, 4 * 65536 + 7);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good[7], pattern_byte("KQKR", 4 * 65536 + 7));
    EXPECT_EQ(captured_output(), "info string TotalBase KQKR: block 3 of " + dir.path +
                                     "/COMP.KQKR fails its check, not used\n")
        << unit;
  }
}

TEST(TotalBaseBlocks, AByteNoTableHoldsMakesItsBlockDamaged) {
  tb_test::TempDir dir;
  Bytes bytes = pattern("KQK", table_size("KQK"));
  // The check file is written from these same bytes, so the CRC fits and it is the decoder that
  // must refuse the block.
  bytes[77] = 253;  // beyond the longest loss a file stores
  ASSERT_TRUE(write_totalbase(dir.path, "KQK", bytes.data(), bytes.size(), SMALL_BLOCK_UNIT));
  reset_registry();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(register_totalbase_file("KQK", dir.path));
  // Position 5 holds a good byte, but one bad byte at 77 spoils the whole block.
  EXPECT_EQ(fetch_block(totalbase_registry[0], 5), nullptr);
  EXPECT_EQ(captured_output(), "info string Register LurraTotalBase #0 KQK\ninfo string TotalBase KQK: block 0 of " +
                                   dir.path + "/COMP.KQK cannot be decoded, not used\n");
}

TEST(TotalBaseBlocks, UncheckedJunkAndAVanishedDataFileAreNamedOnce) {
  tb_test::TempDir dir;
  write_table(dir.path, "KQKR", SMALL_BLOCK_UNIT);
  // With the check file in place the CRC would refuse the block first, and the decoder would not
  // be put to the test.
  std::filesystem::remove(dir.path + "/cCOMP.KQKR");
  // Junk of the right size: the decoder sees it cannot be a block.
  const uint64_t size = std::filesystem::file_size(dir.path + "/COMP.KQKR");
  std::ofstream(dir.path + "/COMP.KQKR", std::ios::binary) << std::string(size, char(0xA5));
  reset_registry();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(register_totalbase_file("KQKR", dir.path));
  captured_output();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fetch_block(totalbase_registry[0], 0), nullptr);
  // A different block of the same table: it fails too, but the table has already been named.
  EXPECT_EQ(fetch_block(totalbase_registry[0], 65536), nullptr);
  EXPECT_EQ(captured_output(), "info string TotalBase KQKR: block 0 of " + dir.path +
                                   "/COMP.KQKR cannot be decoded, not used\n");

  // The data file gone, or replaced by a FIFO, after the registration: the first probe says so.
  struct Replacement {
    std::function<void(const std::string& path)> replace;
    const char* problem;
  };
  const Replacement replacements[] = {
      {[](const std::string& path) { std::filesystem::remove(path); }, "cannot be opened"},
      {make_fifo, "is not a regular file"},
  };
  for (const Replacement& r : replacements) {
    write_table(dir.path, "KQKR", SMALL_BLOCK_UNIT);
    reset_registry();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(register_totalbase_file("KQKR", dir.path));
    // Registration succeeds first and does not hold the data file open, so the change takes effect
    // at the first fetch.
    r.replace(dir.path + "/COMP.KQKR");
    EXPECT_EQ(fetch_block(totalbase_registry[0], 0), nullptr);
    EXPECT_EQ(fetch_block(totalbase_registry[0], 65536), nullptr);
    EXPECT_EQ(captured_output(), "info string Register LurraTotalBase #0 KQKR\ninfo string TotalBase KQKR: " +
                                     dir.path + "/COMP.KQKR " + r.problem + ", not used\n");
    // Clears the path for the next write_table, which must not meet a FIFO there. If the file is
    // already gone, remove just returns false.
    std::filesystem::remove(dir.path + "/COMP.KQKR");
  }
}

TEST(TotalBaseBlocks, OpeningThe64thDataFileClosesTheOthers) {
  tb_test::TempDir dir;
  // 65 small TotalBases: every set of one or two pieces of either side.
  const std::string letters = "QRBNPqrbnp";
  std::vector<std::string> forms;
  // Upper-case letters go to White and lower-case ones to Black: "Qr" becomes KQKR, "QR" becomes
  // KQRK and "qr" becomes KKQR.
  auto form_of = [](const std::string& pieces) {
    std::string white, black;
    for (char c : pieces) (std::isupper(static_cast<unsigned char>(c)) ? white : black) += char(std::toupper(c));
    return "K" + white + "K" + black;
  };
  for (size_t i = 0; i < letters.size(); ++i) {
    forms.push_back(form_of(letters.substr(i, 1)));
    // Starting j at i includes doubled pieces and makes each pair once: 10 single pieces and 55
    // pairs are the 65 forms.
    for (size_t j = i; j < letters.size(); ++j) forms.push_back(form_of(std::string{letters[i], letters[j]}));
  }
  ASSERT_EQ(forms.size(), 65u);
  // Moves the 55 two-piece forms to the front. Registration follows this order, so #10 is a table
  // with a second block, which the end of the test needs.
  std::stable_partition(forms.begin(), forms.end(), [](const std::string& f) { return f.size() == 4; });
  for (const std::string& f : forms) {
    std::filesystem::create_directories(dir.path);
    const Bytes bytes(table_size(f.c_str()), 2);
    ASSERT_TRUE(write_totalbase(dir.path, f, bytes.data(), bytes.size(), SMALL_BLOCK_UNIT));
  }
  reset_registry();
  testing::internal::CaptureStdout();
  // If a block 0 were pushed out of the cache, fetching it again would reopen its file and upset
  // the checks on data_file below.
  resize_totalbase_cache(64);  // room for every block fetched here
  for (const std::string& f : forms) ASSERT_TRUE(register_totalbase_file(f, dir.path)) << f;
  captured_output();
  for (int i = 0; i < 63; ++i) ASSERT_NE(fetch_block(totalbase_registry[i], 0), nullptr);
  // Up to 63 data files stay open side by side, each opened by the first fetch from its table.
  for (int i = 0; i < 63; ++i) EXPECT_NE(totalbase_registry[i].data_file, nullptr);
  ASSERT_NE(fetch_block(totalbase_registry[63], 0), nullptr);
  // The 64th opening closes all 63 earlier files at once, not just the oldest, and leaves the
  // newest open.
  for (int i = 0; i < 63; ++i) EXPECT_EQ(totalbase_registry[i].data_file, nullptr) << i;
  EXPECT_NE(totalbase_registry[63].data_file, nullptr);
  // A cached block needs no file; a new block opens the file again (#10 has two pieces).
  EXPECT_NE(fetch_block(totalbase_registry[10], 1), nullptr);
  // Still closed, which shows that the fetch above was served from the cache.
  EXPECT_EQ(totalbase_registry[10].data_file, nullptr);
  EXPECT_NE(fetch_block(totalbase_registry[10], 65536), nullptr);
  EXPECT_NE(totalbase_registry[10].data_file, nullptr);
}

}  // namespace
