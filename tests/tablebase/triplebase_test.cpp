// TripleBase files: run codes and their state changes, the block index, one-value tables,
// loading with its lines and names, damaged files, and the generator's encoder read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "tablebase/generator/triplebase_encoder.h"
#include "tablebase/indexing.h"
#include "tablebase/triplebase.h"
#include "tb_fixtures.h"

using namespace tablebase;
using Bytes = std::vector<uint8_t>;

namespace {

// Positions of a table with one queen: 462 king pairs times 64 squares.
constexpr uint32_t KQK_POSITIONS = 462 * 64;

void write_file(const std::string& path, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void put_u32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// A run-coded file: values V1..V3, positions, one block size, and the blocks given as their
// first position, the value of their starting state and their codes.
struct Block { uint32_t first; uint8_t value; Bytes codes; };
Bytes run_coded_file(uint8_t v1, uint8_t v2, uint8_t v3, uint32_t positions, uint16_t block_size,
                     const std::vector<Block>& blocks) {
  Bytes f = {v1, v2, v3, 0};
  put_u32(f, uint32_t(blocks.size()) * block_size);
  put_u32(f, positions);
  f.push_back(uint8_t(block_size)), f.push_back(uint8_t(block_size >> 8)), f.push_back(0), f.push_back(0);
  for (const Block& b : blocks) put_u32(f, b.first * 4 + b.value);
  for (const Block& b : blocks) {
    Bytes codes = b.codes;
    codes.resize(block_size, 0);
    f.insert(f.end(), codes.begin(), codes.end());
  }
  return f;
}

// A run code switching (or, with `exception`, pointing once) to the state bit 6 selects.
Bytes code(bool larger, bool exception, uint32_t length) {
  Bytes c = {uint8_t((length & 31) | (exception ? 0x20 : 0) | (larger ? 0x40 : 0))};
  for (length >>= 5; length; length >>= 7) {
    c.back() |= 0x80;
    c.push_back(uint8_t(length & 0x7F));
  }
  return c;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string captured_output() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Loads one file of the directory into an otherwise empty set; the record or nullptr.
const TripleBaseRecord* load_one(const tb_test::TempDir& dir, const std::string& name, std::string* output = nullptr) {
  init_triplebases();
  testing::internal::CaptureStdout();
  const bool loaded = load_triplebase_file(name, dir.path);
  const std::string text = captured_output();
  if (output) *output = text;
  return loaded ? &triplebase_records.back() : nullptr;
}

TEST(TripleBaseRunCodes, SwitchesAndExceptionsFollowTheStates) {
  tb_test::TempDir dir;
  // Values by state: 1 draw, 2 loss, 3 win.  From state 1: 0x23 is one position of state 2
  // and three of state 1; 0x45 switches to state 3 for five; then state 1 to the end.
  const Bytes codes = concat({{0x23}, {0x45}, code(false, false, KQK_POSITIONS)});
  write_file(dir.path + "/TRIPLE.Kwq", run_coded_file(2, 3, 1, KQK_POSITIONS, 64, {{0, 2, codes}}));
  const TripleBaseRecord* r = load_one(dir, "Kwq");
  ASSERT_NE(r, nullptr);
  const int expected[] = {3, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2};
  for (int a = 0; a < 11; ++a) EXPECT_EQ(triplebase_block_value(*r, a), expected[a]) << a;
  EXPECT_EQ(triplebase_block_value(*r, KQK_POSITIONS - 1), 2);
}

TEST(TripleBaseRunCodes, LongRunsAndSeveralBlocks) {
  tb_test::TempDir dir;
  // Block 0 starts in state 2 (value 2) and switches to state 1 for 1000 positions (two
  // extension bits), then to state 3; block 1 starts at 5000 in state 3 and switches to state
  // 2 for the rest; block 2 starts at 6000 with an exception.
  const std::vector<Block> blocks = {
      {0, 2, concat({code(false, false, 1000), code(true, false, 4000)})},
      {5000, 3, concat({code(true, false, 1000)})},
      {6000, 1, concat({code(true, true, 10), code(false, false, KQK_POSITIONS)})},
  };
  write_file(dir.path + "/TRIPLE.Kwq", run_coded_file(1, 2, 3, KQK_POSITIONS, 16, blocks));
  const TripleBaseRecord* r = load_one(dir, "Kwq");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->block_count, 3u);
  EXPECT_EQ(r->index.size(), 4u);  // room for the next power of two
  struct Case { uint32_t position; int value; };
  for (const Case c : {Case{0, 1}, {999, 1}, {1000, 3}, {4999, 3}, {5000, 2}, {5999, 2},
                       {6000, 3}, {6001, 1}, {6010, 1}, {6011, 2}, {KQK_POSITIONS - 1, 2}})
    EXPECT_EQ(triplebase_block_value(*r, c.position), c.value) << c.position;
}

TEST(TripleBaseFiles, OneValueTableAnswersItsValueEverywhere) {
  tb_test::TempDir dir;
  write_file(dir.path + "/TRIPLE.Kwq", {1, 0});
  const TripleBaseRecord* r = load_one(dir, "Kwq");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->one_value);
  for (uint32_t a : {0u, 1234u, KQK_POSITIONS - 1}) EXPECT_EQ(triplebase_block_value(*r, a), 1);
}

TEST(TripleBaseFiles, NamesInBothFormsAndEitherPrefixCase) {
  char internal[INTERNAL_NAME_SIZE];
  ASSERT_TRUE(triplebase_name_to_internal("Kwqbr", internal));
  EXPECT_EQ(std::string(internal, 2), "Qr");
  ASSERT_TRUE(triplebase_name_to_internal("Kbpwn", internal));
  EXPECT_EQ(std::string(internal, 2), "pN");
  ASSERT_TRUE(triplebase_name_to_internal("Z", internal));
  EXPECT_EQ(internal[0], 'Z');
  for (const char* bad : {"Kxq", "Kwk", "Kwqb", "Kwqbrwnbbwp", ""})
    EXPECT_FALSE(triplebase_name_to_internal(bad, internal)) << bad;

  tb_test::TempDir dir;
  write_file(dir.path + "/4/triple.Kwqbr", {2, 0});
  testing::internal::CaptureStdout();
  load_triplebases(dir.path);
  const std::string out = captured_output();
  ASSERT_EQ(triplebase_records.size(), 1u);
  EXPECT_STREQ(triplebase_records[0].name, "Qr");
  EXPECT_NE(triplebase_lookup[lookup_key(7, 14, 0, 0)], LOOKUP_EMPTY);
  EXPECT_NE(triplebase_lookup[lookup_key(14, 7, 0, 0)], LOOKUP_EMPTY);
  EXPECT_TRUE(triplebases_loaded);
  EXPECT_NE(out.find("info string Reading directory " + dir.path + "/4\n"), std::string::npos);
  EXPECT_NE(out.find("info string Directory " + dir.path + "/Z not found\n"), std::string::npos);
  EXPECT_NE(out.find("info string 1 LurraTripleBases (1mb): 0 data 0+0 indici\n"), std::string::npos) << out;

  // Setting the directory again replaces the set: the same count, not the sum.
  testing::internal::CaptureStdout();
  load_triplebases(dir.path);
  EXPECT_NE(captured_output().find("info string 1 LurraTripleBases"), std::string::npos);
  EXPECT_EQ(triplebase_records.size(), 1u);
}

TEST(TripleBaseFiles, DamagedFilesAreRefusedWithAnInfoStringNamingThem) {
  tb_test::TempDir dir;
  const Bytes good = run_coded_file(1, 2, 3, KQK_POSITIONS, 16, {{0, 2, code(false, false, KQK_POSITIONS)}});
  Bytes padded = good;
  padded.push_back(0);
  struct Case { const char* what; Bytes bytes; const char* reason; };
  std::vector<Case> cases = {
      {"empty", {}, "is not a TripleBase file"},
      {"value out of range", {4, 0}, "is not a TripleBase file"},
      {"one value with more behind", {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "is too long for a one-value table"},
      {"header cut short", Bytes(good.begin(), good.begin() + 12), "is truncated"},
      {"blocks cut short", Bytes(good.begin(), good.end() - 1), "is truncated"},
      {"a byte beyond the blocks", padded, "is longer than its header says"},
      {"two states with one value", run_coded_file(1, 1, 3, KQK_POSITIONS, 16, {{0, 2, {}}}), "is not a TripleBase file"},
      {"positions not those of the name", run_coded_file(1, 2, 3, KQK_POSITIONS + 1, 16, {{0, 2, {}}}),
       "does not hold the positions of its name"},
      {"first block not at 0", run_coded_file(1, 2, 3, KQK_POSITIONS, 16, {{7, 2, {}}}), "has a damaged block index"},
      {"blocks out of order", run_coded_file(1, 2, 3, KQK_POSITIONS, 16, {{0, 2, {}}, {100, 1, {}}, {50, 1, {}}}),
       "has a damaged block index"},
      {"block size 0", run_coded_file(1, 2, 3, KQK_POSITIONS, 0, {}), "has no blocks"},
  };
  Bytes bad_state = good;
  bad_state[16] = 0;  // an index entry whose value code is no state
  cases.push_back({"unknown start state", bad_state, "has a damaged block index"});
  Bytes many_blocks = good;
  many_blocks[4] = 0, many_blocks[5] = 0, many_blocks[6] = 0x10;  // 2^20 bytes of 16-byte blocks
  cases.push_back({"more blocks than positions", many_blocks, "has more blocks than positions"});
  for (const Case& c : cases) {
    write_file(dir.path + "/TRIPLE.Kwq", c.bytes);
    std::string out;
    EXPECT_EQ(load_one(dir, "Kwq", &out), nullptr) << c.what;
    EXPECT_EQ(out, "info string TripleBase Kwq not loaded: " + dir.path + "/TRIPLE.Kwq " + c.reason + "\n") << c.what;
  }
  std::string out;
  EXPECT_EQ(load_one(dir, "Kwr", &out), nullptr);
  EXPECT_EQ(out, "info string TripleBase Kwr not loaded: " + dir.path + "/TRIPLE.Kwr cannot be opened\n");
  // A FIFO is never opened: the open would wait for a writer for good.
  ASSERT_EQ(mkfifo((dir.path + "/TRIPLE.Kwn").c_str(), 0600), 0);
  EXPECT_EQ(load_one(dir, "Kwn", &out), nullptr);
  EXPECT_EQ(out, "info string TripleBase Kwn not loaded: " + dir.path + "/TRIPLE.Kwn is not a regular file\n");
  write_file(dir.path + "/TRIPLE.Kwq", good);
  EXPECT_NE(load_one(dir, "Kwq"), nullptr);
}

TEST(TripleBaseFiles, AFileFarLargerThanItsTableIsRefusedUnread) {
  // A good header in front of 300 MB of (sparse) zeros: refused from its size alone, so the
  // loader never holds the file in memory.
  tb_test::TempDir dir;
  const std::string path = dir.path + "/TRIPLE.Kwq";
  write_file(path, run_coded_file(1, 2, 3, KQK_POSITIONS, 16, {{0, 2, code(false, false, KQK_POSITIONS)}}));
  std::filesystem::resize_file(path, 300u << 20);
  std::string out;
  EXPECT_EQ(load_one(dir, "Kwq", &out), nullptr);
  EXPECT_EQ(out, "info string TripleBase Kwq not loaded: " + path + " is longer than its header says\n");
  EXPECT_TRUE(triplebase_records.empty());
}

// What the encoder stores must be one of the classes each position allows.
TEST(TripleBaseEncoder, DecodedClassesStayWithinWhatEachPositionAllows) {
  using namespace tablebase::gen;
  std::mt19937 rng(7);
  std::vector<Bytes> patterns;
  Bytes runs(KQK_POSITIONS);
  for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t(1 << ((i / 777) % 3));
  patterns.push_back(runs);
  Bytes noisy(KQK_POSITIONS);
  for (uint8_t& a : noisy) {
    const uint32_t r = rng() % 10;
    a = r < 3 ? ALLOW_ANY : r < 5 ? ALLOW_DRAW | ALLOW_LOSS : uint8_t(1 << (rng() % 3));
  }
  patterns.push_back(noisy);
  Bytes singles(KQK_POSITIONS, ALLOW_DRAW);
  for (size_t i = 5; i < singles.size(); i += 37) singles[i] = ALLOW_WIN;  // exceptions
  patterns.push_back(singles);

  tb_test::TempDir dir;
  for (const Bytes& allowed : patterns)
    for (uint16_t block_size : {16, 256}) {
      TripleBaseImage image;
      ASSERT_TRUE(encode_triplebase(allowed, block_size, image));
      write_file(dir.path + "/TRIPLE.Kwq", image.bytes);
      const TripleBaseRecord* r = load_one(dir, "Kwq");
      ASSERT_NE(r, nullptr);
      uint32_t outside = 0;
      for (uint32_t a = 0; a < KQK_POSITIONS; ++a)
        outside += !(allowed[a] & (1 << (triplebase_block_value(*r, a) - 1)));
      EXPECT_EQ(outside, 0u) << "block size " << block_size;
    }
  // Isolated positions inside a run cost one exception code each, not two switches.
  TripleBaseImage image;
  ASSERT_TRUE(encode_triplebase(singles, 256, image));
  EXPECT_LT(image.bytes.size(), 2 * (KQK_POSITIONS / 37) + 400);

  // A class every position allows makes a one-value file.
  ASSERT_TRUE(encode_triplebase(Bytes(KQK_POSITIONS, ALLOW_WIN | ALLOW_DRAW), 256, image));
  EXPECT_EQ(image.bytes, (Bytes{2, 0}));
}

}  // namespace
