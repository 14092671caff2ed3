// Block codec: the stages against hand-made vectors, whole blocks through the encoder and
// back, and malformed input, which must make the decoder fail and never read or write out
// of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "block_samples.h"
#include "tablebase/compress.h"
#include "tablebase/decompress.h"

using namespace tablebase;
using namespace tablebase_test;

namespace {

// Shared by the Huffman and whole-block decoding tests, so each call starts with whatever the
// previous one, even a failed one, left in it.
std::unique_ptr<DecodeWorkspace> workspace = make_decode_workspace();

// Decodes a compressed block; on failure the result is empty and `ok` false.
Bytes decode(const Bytes& compressed, bool& ok) {
  // Gives the decoder room for one full block, then cuts the result to the length it reports.
  Bytes out(BLOCK_SIZE);
  const int n = decompress_block(out.data(), compressed.data(), compressed.size(), *workspace);
  ok = n != DECODE_FAILED;
  out.resize(ok ? size_t(n) : 0);
  return out;
}

Bytes compress(const Bytes& block) {
  CompressWorkspace scratch;
  Bytes out;
  // EXPECT only records a failure, so the caller still gets whatever out holds.
  EXPECT_EQ(compress_block(block.data(), block.size(), out, scratch), CompressStatus::OK);
  return out;
}

// ---------------------------------------------------------------------------------------
// Stages

TEST(ByteRuns, DigitsStandBeforeTheByteTheyRepeat) {
  struct Case {
    Bytes encoded, decoded;
  };
  // Digit k, counted from 0, adds 2^k copies when it is 251 and 2^(k+1) when it is 252, on top of
  // the byte itself. So 251, 251, 7 is 1 + 1 + 2 = 4 sevens.
  const Case cases[] = {
      {{251, 251, 7}, {7, 7, 7, 7}},
      {{252, 7}, {7, 7, 7}},
      {{7}, {7}},
      {{251, 7}, {7, 7}},
      {{1, 251, 2, 3}, {1, 2, 2, 3}},
      {{252, 251, 0}, Bytes(1 + 2 + 2, 0)},  // digit values 2^(0+1) and 2^1
  };
  for (const Case& c : cases) {
    // The encoder is told no capacity. In these cases the code is no longer than the bytes it
    // stands for, so decoded.size() is room enough.
    Bytes encoded(c.decoded.size());
    encoded.resize(size_t(byte_run_encode(c.decoded.data(), c.decoded.size(), encoded.data())));
    EXPECT_EQ(encoded, c.encoded);
    Bytes decoded(16);
    const int n = byte_run_decode(c.encoded.data(), c.encoded.size(), decoded.data(), 16);
    // Stops the test before a negative result could turn into a huge size_t below.
    ASSERT_GE(n, 0);
    decoded.resize(size_t(n));
    EXPECT_EQ(decoded, c.decoded);
  }
}

// Digits count only once a byte follows them: the 7 comes out once and the two digits after it add
// nothing. The same holds for 5000 digits, which give 0 bytes alone but fail as soon as a 3
// follows and has to be repeated. The capacities 6 and 7 sit on either side of the 7 copies in
// too_long.
TEST(ByteRuns, TrailingDigitsRepeatNothingAndOverflowsFail) {
  uint8_t out[8];
  const uint8_t trailing[] = {7, 251, 252};
  EXPECT_EQ(byte_run_decode(trailing, 3, out, 8), 1);
  const uint8_t too_long[] = {252, 252, 7};  // 1 + 2 + 4 copies
  EXPECT_EQ(byte_run_decode(too_long, 3, out, 6), DECODE_FAILED);
  EXPECT_EQ(byte_run_decode(too_long, 3, out, 7), 7);
  const Bytes endless(5000, 252);  // digits whose values overflow any counter
  EXPECT_EQ(byte_run_decode(endless.data(), endless.size(), out, 8), 0);
  Bytes endless_then_byte = endless;
  endless_then_byte.push_back(3);
  EXPECT_EQ(byte_run_decode(endless_then_byte.data(), endless_then_byte.size(), out, 8),
            DECODE_FAILED);
  // In the coded form 251 is a digit, so a plain 251 could not be told from one; the encoder
  // answers -1.
  const uint8_t reserved[] = {1, 251, 2};
  EXPECT_EQ(byte_run_encode(reserved, 3, out), -1);
}

// The symbols start with the list size and the list itself; then 253 and 254 are run digits for
// the front byte and smaller symbols are list positions. In the fourth case the list is 5, 9, 4:
// position 2 gives 4 and makes it 4, 5, 9, position 2 now gives 9, and 254 adds two more nines.
TEST(MoveToFront, RunsAndListPositions) {
  struct Case {
    Bytes symbols, decoded;
  };
  const Case cases[] = {
      {{2, 5, 9, 1, 253}, {9, 9}},         // 9 moves to the front, the digit adds one copy
      {{2, 5, 9, 253, 254}, Bytes(5, 5)},  // digits first repeat the initial front
      {{2, 5, 9, 1, 1, 0}, {9, 5, 5}},     // position 0 repeats the front once more
      {{3, 5, 9, 4, 2, 2, 254}, {4, 9, 9, 9}},
      {{1, 7}, {}},
      {{0}, {}},
  };
  for (const Case& c : cases) {
    Bytes decoded(16);
    const int n = mtf_run_decode(c.symbols.data(), c.symbols.size(), decoded.data(), 16);
    ASSERT_GE(n, 0);
    decoded.resize(size_t(n));
    EXPECT_EQ(decoded, c.decoded);
  }
}

TEST(MoveToFront, MalformedSymbolsFail) {
  const Bytes cases[] = {
      {},                     // not even the list size
      {3, 5, 9},              // list shorter than announced
      {2, 5, 9, 2},           // position beyond the list
      {0, 253},               // a run of nothing
      {1, 7, 254, 254, 254},  // 2 + 4 + 8 copies do not fit in 8 bytes
  };
  uint8_t out[8];
  for (const Bytes& symbols : cases)
    EXPECT_EQ(mtf_run_decode(symbols.data(), symbols.size(), out, 8), DECODE_FAILED);
  // A run here repeats the byte already at the front, so it needs no closing byte: the same long
  // tail of digits that yields nothing in the byte-run stage must fail in this one.
  Bytes endless = {1, 7};
  endless.insert(endless.end(), 5000, 254);
  EXPECT_EQ(mtf_run_decode(endless.data(), endless.size(), out, 8), DECODE_FAILED);
}

TEST(BurrowsWheeler, InverseOfHandMadeTransforms) {
  // Rotations of "abc" sorted: abc, bca, cab; last column "cab", the input is row 0.
  // "abab" has equal rotations; any order of them must still reproduce the input.
  struct Case {
    const char* last_column;
    uint32_t primary;
    const char* original;
  };
  // For "banana" the sorted rotations are abanan, anaban, ananab, banana, nabana, nanaba. Their
  // last letters spell "nnbaaa", and the input is row 3.
  const Case cases[] = {{"cab", 0, "abc"},
                        {"bbaa", 0, "abab"},
                        {"bbaa", 1, "abab"},
                        {"nnbaaa", 3, "banana"},
                        {"x", 0, "x"}};
  // Working space for the inverse, one entry per byte of the column.
  uint32_t links[16];
  for (const Case& c : cases) {
    const size_t n = std::strlen(c.last_column);
    uint8_t out[16] = {};
    ASSERT_TRUE(
        inverse_bwt(reinterpret_cast<const uint8_t*>(c.last_column), n, out, c.primary, links));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.original) << c.last_column;
  }
  // Three bytes have rows 0 to 2, so a primary index of 3 is the first one out of range.
  uint8_t out[16];
  EXPECT_FALSE(inverse_bwt(reinterpret_cast<const uint8_t*>("cab"), 3, out, 3, links));
}

TEST(BurrowsWheeler, ForwardThenInverse) {
  CompressWorkspace scratch;
  // In the block of 1000 equal bytes all rotations are the same, so the sort finds no difference
  // to decide by. The other inputs cover a hand-checked word, noise and long runs.
  for (const Bytes& in :
       {Bytes{'b', 'a', 'n', 'a', 'n', 'a'}, Bytes(1000, 4),
        random_block(7, 4000, value_range(0, 3)), tablebase_like_block(3, 9000)}) {
    Bytes last(in.size()), back(in.size());
    std::vector<uint32_t> links(in.size());
    const uint32_t primary = forward_bwt(in.data(), in.size(), last.data(), scratch);
    ASSERT_TRUE(inverse_bwt(last.data(), last.size(), back.data(), primary, links.data()));
    EXPECT_EQ(back, in);
  }
}

// ---------------------------------------------------------------------------------------
// Huffman codes

TEST(HuffmanCode, LengthsStayWithinTheLimitAndFormAPrefixCode) {
  // Fibonacci frequencies give the deepest possible tree: unlimited, symbol 0 would need 39
  // bits.
  uint64_t frequencies[256] = {};
  uint64_t a = 1, b = 1;
  for (int s = 0; s < 40; ++s) {
    frequencies[s] = a;
    // exchange stores the sum in a and returns the old a, so (1, 1) becomes (2, 1), (3, 2), (5, 3)
    // and the frequencies run 1, 2, 3, 5, 8.
    b = std::exchange(a, a + b);
  }
  for (int limit : {8, 12, 24}) {
    uint8_t lengths[256];
    ASSERT_TRUE(huffman_code_lengths(frequencies, limit, lengths));
    // By Kraft's inequality a prefix code with these lengths exists exactly when the sum of
    // 2^-length over the used symbols is at most 1; lengths 1, 2, 2 give exactly 1. With at most
    // 24 bits each term and the sum are exact in a double, so no tolerance is needed.
    double kraft = 0;
    for (int s = 0; s < 256; ++s) {
      if (s < 40) {
        EXPECT_GE(lengths[s], 1);
        EXPECT_LE(lengths[s], limit);
      } else {
        EXPECT_EQ(lengths[s], 0);
      }
      if (lengths[s]) kraft += std::ldexp(1.0, -lengths[s]);
    }
    EXPECT_LE(kraft, 1.0);
  }
  uint64_t single[256] = {};
  // A lone symbol still needs one bit, because length 0 marks a symbol that is not used.
  single[9] = 100;
  uint8_t lengths[256];
  ASSERT_TRUE(huffman_code_lengths(single, 24, lengths));
  EXPECT_EQ(lengths[9], 1);
  uint64_t all[256];
  std::fill(all, all + 256, 1);
  EXPECT_FALSE(huffman_code_lengths(all, 24, lengths));  // the table holds 255 entries
  // Leaves 255 used symbols, as many as the table holds. Seven bits give only 128 code words,
  // eight give 256, so the limit of 8 is just enough.
  all[0] = 0;
  EXPECT_FALSE(huffman_code_lengths(all, 7, lengths));  // 255 code words need 8 bits
  ASSERT_TRUE(huffman_code_lengths(all, 8, lengths));
  EXPECT_EQ(*std::max_element(lengths, lengths + 256), 8);
}

TEST(HuffmanCode, CodesUpToTwentyFourBitsRoundTrip) {
  // Symbol counts 1, 1, 2, 3, 5, ... reach code lengths above 16, so the decoder needs all
  // three table levels.
  Bytes symbols;
  uint64_t a = 1, b = 1;
  // The 23 counts build a chain-shaped tree, whose deepest symbols would need 22 bits without a
  // limit: beyond 16, yet within the 24 the format allows.
  for (int s = 0; s < 23; ++s) {
    symbols.insert(symbols.end(), a, uint8_t(200 + s));
    b = std::exchange(a, a + b);
  }
  // Mixes short and long code words in the stream; the fixed seed keeps the order the same from
  // run to run with a given library.
  std::shuffle(symbols.begin(), symbols.end(), std::mt19937(5));
  Bytes section;
  ASSERT_TRUE(huffman_encode(symbols.data(), symbols.size(), section));
  int longest = 0;
  // Byte 4 is the number of table entries. Entry i is a symbol at byte 7 + 2i and its length at 8
  // + 2i.
  for (int i = 0; i < section[4]; ++i) longest = std::max<int>(longest, section[8 + 2 * i]);
  EXPECT_GT(longest, 16);
  Bytes out(symbols.size());
  ASSERT_EQ(huffman_decode(section.data(), section.size(), out.data(), out.size(), *workspace),
            int(symbols.size()));
  EXPECT_EQ(out, symbols);
}

// A hand-built Huffman section: the table entries with their code words, then the stream.
struct Code {
  uint8_t symbol;
  int length;
  uint32_t word;
};

// Appends values to out bit by bit, lowest bit first, filling each byte from its bit 0. The values
// 0, 1 and 3 with widths 1, 2 and 2 make the bits 0 1 0 1 1, which flush() writes as the byte
// 0x1A.
struct BitPacker {
  Bytes& out;
  uint64_t bits = 0;
  int count = 0;
  void put(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      bits |= uint64_t(value >> i & 1) << count;
      if (++count == 8) flush();
    }
  }
  void flush() {
    // With no bits waiting nothing is written, so data that ends on a byte boundary gets no extra
    // byte.
    if (count) out.push_back(uint8_t(bits));
    bits = 0;
    count = 0;
  }
};

// Lays out the symbol count in four bytes, low byte first, the number of entries, two zero bytes,
// the symbol and length pairs, the code words and the stream. Nothing is checked, so a test can
// build a section that contradicts itself.
Bytes huffman_section(uint32_t symbol_count, const std::vector<Code>& codes,
                      const std::vector<std::pair<uint32_t, int>>& stream) {
  Bytes out = {uint8_t(symbol_count),
               uint8_t(symbol_count >> 8),
               uint8_t(symbol_count >> 16),
               uint8_t(symbol_count >> 24),
               uint8_t(codes.size()),
               0,
               0};
  for (const Code& c : codes) {
    out.push_back(c.symbol);
    out.push_back(uint8_t(c.length));
  }
  BitPacker packer{out};
  for (const Code& c : codes) packer.put(c.word, c.length);
  // Pads the code words to a whole byte, so the stream starts on a byte of its own.
  packer.flush();
  for (auto [value, width] : stream) packer.put(value, width);
  packer.flush();
  return out;
}

TEST(HuffmanCode, MalformedSectionsFail) {
  // A: first bit 0; B: bits 1, 0; C: bits 1, 1 (code words read first bit = bit 0).
  const std::vector<Code> abc = {{'A', 1, 0}, {'B', 2, 1}, {'C', 2, 3}};
  const std::vector<std::pair<uint32_t, int>> abc_stream = {{0, 1}, {1, 2}, {3, 2}};
  Bytes out(BLOCK_SIZE);
  // The builder must first yield a section the decoder accepts; otherwise the failures below could
  // come from the builder and prove nothing.
  const Bytes good = huffman_section(3, abc, abc_stream);
  ASSERT_EQ(huffman_decode(good.data(), good.size(), out.data(), BLOCK_SIZE, *workspace), 3);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{'A', 'B', 'C'}));

  struct Case {
    const char* name;
    Bytes section;
  };
  Bytes table_cut = good;
  // Ten entries would need 7 + 20 = 27 bytes, but the section is cut to 13, the header and three
  // entries.
  table_cut[4] = 10;  // more table entries than the section holds
  table_cut.resize(7 + 2 * 3);
  // Each section has one main defect. In the deeper clashes the short word equals the low bits of
  // the long one: 0x5A5 is the low 12 bits of 0xF05A5, and 0x23456 the low 18 bits of 0x123456.
  // Clashes come with the short word first and with the long word first. The stream that is too
  // short offers 8 bits for nine one-bit symbols.
  const Case cases[] = {
      {"zero length", huffman_section(1, {{'A', 0, 0}}, {{0, 1}})},
      {"length 25", huffman_section(1, {{'A', 25, 0}}, {{0, 25}})},
      {"equal code words", huffman_section(1, {{'A', 1, 0}, {'B', 1, 0}}, {{0, 1}})},
      {"short word is a prefix", huffman_section(1, {{'A', 1, 0}, {'B', 3, 2}}, {{0, 1}})},
      {"long word has a prefix", huffman_section(1, {{'B', 3, 2}, {'A', 1, 0}}, {{0, 1}})},
      {"prefix clash in the second level",
       huffman_section(1, {{'A', 12, 0x5A5}, {'B', 20, 0xF05A5}}, {{0x5A5, 12}})},
      {"prefix clash in the third level",
       huffman_section(1, {{'A', 24, 0x123456}, {'B', 18, 0x23456}}, {{0x23456, 18}})},
      {"pattern without a code word", huffman_section(2, {{'A', 1, 0}}, {{0, 1}, {1, 1}})},
      {"no table, one symbol", huffman_section(1, {}, {{0, 8}})},
      {"stream shorter than its symbols", huffman_section(9, {{'A', 1, 0}, {'B', 1, 1}}, {{0, 8}})},
      {"code words past the end", Bytes{1, 0, 0, 0, 1, 0, 0, 'A', 24, 0}},
      {"table past the end", table_cut},
      {"more symbols than room", huffman_section(BLOCK_SIZE + 1, abc, abc_stream)},
      {"header cut", Bytes{3, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        huffman_decode(c.section.data(), c.section.size(), out.data(), BLOCK_SIZE, *workspace),
        DECODE_FAILED)
        << c.name;
}

// ---------------------------------------------------------------------------------------
// Whole blocks

struct RoundTripCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  Bytes block;
};

// Every block here must be storable, so none may contain 251 or 252, which the byte-run stage
// keeps for its digits.
std::vector<RoundTripCase> round_trip_cases() {
  Bytes staircase;  // runs of 1, 2, 3, ... bytes of changing values
  for (int run = 1; staircase.size() < BLOCK_SIZE; ++run) {
    // The remainder is at most 250, which keeps the value clear of the run digits.
    uint8_t value = uint8_t(run * 37 % 251);
    staircase.insert(staircase.end(), std::min<size_t>(run, BLOCK_SIZE - staircase.size()), value);
  }
  Bytes periodic(BLOCK_SIZE);
  // Squares modulo 7 repeat every seven bytes: 0, 1, 4, 2, 2, 4, 1.
  for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = uint8_t(i * i % 7);
  // 253 and 254 are plain values in a block but run digits in the move-to-front stage, so they
  // must pass through the list without being taken for runs.
  Bytes high_values = random_block(11, BLOCK_SIZE, {240, 245, 250, 253, 254, 255});
  for (size_t i = 0; i < high_values.size(); i += 97) high_values[i] = 3;
  Bytes wide_alphabet = random_block(12, 5000, value_range(0, 200));
  wide_alphabet.insert(wide_alphabet.end(), {253, 254, 255, 253, 253});
  return {
      {"Empty", {}},
      {"OneByte", {1}},
      {"AllDraws", Bytes(BLOCK_SIZE, 2)},
      {"AllZero", Bytes(BLOCK_SIZE, 0)},
      {"AllTopValue", Bytes(BLOCK_SIZE, 255)},
      {"RandomTwoValues", random_block(1, BLOCK_SIZE, {1, 2})},
      {"RandomFourValues", random_block(2, BLOCK_SIZE, value_range(0, 3))},
      {"RandomSixteenValues", random_block(3, BLOCK_SIZE, value_range(0, 15))},
      {"ShortRandomWideAlphabet", wide_alphabet},
      {"ValuesThatLookLikeDigits", high_values},
      {"Periodic", periodic},
      {"Staircase", staircase},
      {"TablebaseLike1", tablebase_like_block(1, BLOCK_SIZE)},
      {"TablebaseLike2", tablebase_like_block(2, BLOCK_SIZE)},
      {"ShortLastBlock", tablebase_like_block(3, 12345)},
  };
}

class BlockRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BlockRoundTrip, DecodesToTheOriginal) {
  const Bytes& block = GetParam().block;
  const Bytes compressed = compress(block);
  bool ok;
  EXPECT_EQ(decode(compressed, ok), block);
  // An empty block and a failed decoding both come back empty; only ok tells them apart.
  EXPECT_TRUE(ok);
}

// The name function gives tests such as Codec/BlockRoundTrip.DecodesToTheOriginal/Staircase.
INSTANTIATE_TEST_SUITE_P(Codec, BlockRoundTrip, ::testing::ValuesIn(round_trip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockCompression, TablebaseBlocksShrinkALot) {
  const Bytes block = tablebase_like_block(4, BLOCK_SIZE);
  EXPECT_LT(compress(block).size(), block.size() / 4);
  // The number of run digits grows with the logarithm of the run's length, so a block of one value
  // shrinks to a handful of symbols.
  EXPECT_LT(compress(Bytes(BLOCK_SIZE, 2)).size(), 64u);
}

TEST(BlockCompression, UnstorableBlocksAreRefused) {
  Bytes reserved = tablebase_like_block(5, 1000);
  // The sample's own values end at 60, so this one byte is the sole reason for the refusal.
  reserved[500] = 252;
  // The literals are 0 to 250 and 253 to 255, 254 values. The four nines become 251, 251, 9 and
  // the two eights 251, 8, which adds the digit 251 as the 255th value.
  Bytes many_values = value_range(0, 250);  // 251 literals plus the digits they leave
  for (int v : {253, 254, 255}) many_values.push_back(uint8_t(v));
  many_values.insert(many_values.end(), {9, 9, 9, 9, 8, 8});
  struct Case {
    const char* name;
    Bytes block;
    CompressStatus status;
  };
  const Case cases[] = {
      {"too long", Bytes(BLOCK_SIZE + 1, 2), CompressStatus::TOO_LONG},
      {"run digit value", reserved, CompressStatus::RESERVED_VALUE},
      {"too many values", many_values, CompressStatus::TOO_MANY_VALUES},
      {"random wide block", random_block(6, BLOCK_SIZE, value_range(0, 199)),
       CompressStatus::INCOMPRESSIBLE},
  };
  CompressWorkspace scratch;
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(compress_block(c.block.data(), c.block.size(), out, scratch), c.status) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Damaged blocks

TEST(DamagedBlock, BadPrimaryIndexFails) {
  Bytes compressed = compress(tablebase_like_block(6, 3000));
  // The first four bytes hold the primary index, low byte first. Each pass overwrites all four, so
  // one compressed block serves for every value.
  for (uint32_t primary : {3000u, 0xFFFFFFFFu, 70000u}) {
    // The primary index only has to lie inside the transformed bytes, which are fewer than
    // 3000 after the byte runs; these never do.
    for (int i = 0; i < 4; ++i) compressed[i] = uint8_t(primary >> 8 * i);
    bool ok;
    decode(compressed, ok);
    EXPECT_FALSE(ok) << primary;
  }
}

TEST(DamagedBlock, EveryTruncationFails) {
  for (const Bytes& block : {tablebase_like_block(7, 2000), tablebase_like_block(8, BLOCK_SIZE)}) {
    const Bytes compressed = compress(block);
    // Every cut of the small block; a sample and the last byte of the large one.
    const size_t stride = compressed.size() > 4000 ? 13 : 1;
    // The cut that drops just the last byte is listed on its own, since steps of 13 may pass over
    // it. The loop starts at 0, so empty input is tried too.
    std::vector<size_t> cuts = {compressed.size() - 1};
    for (size_t cut = 0; cut < compressed.size(); cut += stride) cuts.push_back(cut);
    for (size_t cut : cuts) {
      const Bytes prefix(compressed.begin(), compressed.begin() + cut);
      bool ok;
      decode(prefix, ok);
      EXPECT_FALSE(ok) << cut << " of " << compressed.size();
    }
  }
}

TEST(DamagedBlock, RandomDamageNeverBreaksTheDecoder) {
  // The decoder may accept a damaged block (it has no checksum), but it must stay inside its
  // buffers and never produce more than one block; ASan builds check the former.
  std::mt19937 rng(99);
  const Bytes samples[] = {compress(tablebase_like_block(9, BLOCK_SIZE)),
                           compress(random_block(10, BLOCK_SIZE, value_range(0, 3))),
                           compress(Bytes(BLOCK_SIZE, 1))};
  Bytes out(BLOCK_SIZE);
  int rejected = 0;
  for (int round = 0; round < 1500; ++round) {
    // The remainders by 3, 4 and 5 choose the sample, the number of hits (1 to 4) and whether they
    // fall in the first 64 bytes. Having no common factor, they go through all 60 combinations, 25
    // times each in 1500 rounds.
    Bytes damaged = samples[round % 3];
    std::uniform_int_distribution<size_t> where(0, damaged.size() - 1);
    const int damage = 1 + round % 4;
    for (int i = 0; i < damage; ++i) {
      const size_t at = round % 5 == 0 ? where(rng) % std::min<size_t>(damaged.size(), 64)
                                       : where(rng);  // often hit the header and table
      // The mask is 1 to 255, never 0, so each hit changes its byte, though a second hit on the
      // same byte can undo the first.
      damaged[at] ^= uint8_t(1 + rng() % 255);
    }
    const int n = decompress_block(out.data(), damaged.data(), damaged.size(), *workspace);
    EXPECT_LE(n, int(BLOCK_SIZE));
    rejected += n == DECODE_FAILED;
  }
  // At least one damaged block must be refused, or the rounds would show nothing about detection.
  EXPECT_GT(rejected, 0);
}

}  // namespace
