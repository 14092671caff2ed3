// TotalBase files: the index with its wrap points past 4 GB, the writer and reader of both
// block units, and damaged or missing files, which must make a lookup fail cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "block_samples.h"
#include "tablebase/check_file.h"
#include "tablebase/compress.h"
#include "tablebase/decompress.h"
#include "tb_fixtures.h"

using namespace tablebase;
using namespace tablebase_test;

namespace {

// Index entries hold the low 32 bits of an offset, so expected offsets are written as a multiple
// of this plus an entry.
constexpr uint64_t GB4 = uint64_t(1) << 32;

// A fresh directory under the system's temporary directory, removed afterwards.
struct TempDirectory {
  std::string path;
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-tb-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself. On failure path stays empty, and
    // the destructor then removes nothing.
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDirectory() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// The buffers that a load works in, allocated once and reused, so out holds the last result until
// the next load. load returns the number of bytes decoded, or DECODE_FAILED.
struct Reader {
  std::unique_ptr<DecodeWorkspace> workspace = make_decode_workspace();
  std::vector<uint8_t> read_buffer = std::vector<uint8_t>(READ_BUFFER_SIZE);
  Bytes out = Bytes(BLOCK_SIZE);

  int load(FILE* file, const ChunkIndex& index, uint64_t block) {
    return load_block(file, index, block, read_buffer.data(), out.data(), *workspace);
  }
};

// Goes through the serialized bytes rather than filling a ChunkIndex by hand, so the wrap points
// are those the parser finds. A parse failure is recorded but does not stop the calling test.
ChunkIndex parsed(const std::vector<uint32_t>& entries, uint32_t unit = SMALL_BLOCK_UNIT) {
  const Bytes bytes = serialize_chunk_index(unit, 0, entries);
  ChunkIndex index;
  EXPECT_EQ(parse_chunk_index(bytes.data(), bytes.size(), index), IndexStatus::OK);
  return index;
}

// ---------------------------------------------------------------------------------------
// Index

TEST(ChunkIndexFile, BadHeadersAreRefused) {
  const Bytes good = serialize_chunk_index(SMALL_BLOCK_UNIT, 0, {0, 100, 200});
  // Each call starts from a new copy of the good index, so a case differs from it in one byte.
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The unit is little-endian from byte 4: the small unit, 65536, is 00 00 01 00, so setting byte
  // 4 to 1 gives 65537 and clearing byte 6 gives 0. Byte 15 is the top byte of the count, and 0x40
  // there claims over a billion. The last case fails because n + 1 entries bound n chunks, so one
  // entry bounds none.
  const Case cases[] = {
      {"empty", {}},
      {"header cut", Bytes(good.begin(), good.begin() + 15)},
      {"wrong magic", with(3, 0xAB)},
      {"unknown block unit", with(4, 1)},  // 65537
      {"block unit zero", with(6, 0)},
      {"entries cut", Bytes(good.begin(), good.end() - 1)},
      {"count beyond the file", with(15, 0x40)},
      {"no chunk", serialize_chunk_index(SMALL_BLOCK_UNIT, 0, {0})},
  };
  for (const Case& c : cases) {
    ChunkIndex index;
    EXPECT_EQ(parse_chunk_index(c.bytes.data(), c.bytes.size(), index), IndexStatus::BAD_DATA)
        << c.name;
    EXPECT_TRUE(index.entries.empty()) << c.name;  // a refused index leaves nothing behind
  }
  ChunkIndex index;
  const Bytes flagged = serialize_chunk_index(LARGE_BLOCK_UNIT, 0xA, {0, 100});
  ASSERT_EQ(parse_chunk_index(flagged.data(), flagged.size(), index), IndexStatus::OK);
  EXPECT_EQ(index.block_unit, LARGE_BLOCK_UNIT);  // the top four bits are not part of it
  EXPECT_EQ(index.high_bits, 0xAu);
}

TEST(ChunkIndexFile, OffsetsStepPastMultiplesOfFourGigabytes) {
  // Chunk 1 crosses 4 GB, chunk 2 starts past it, chunk 3 crosses 8 GB.
  const ChunkIndex index = parsed({0, 0xFFFF0000, 0x00010000, 0xFFFFF000, 0x00001000});
  // An entry lower than the one before it means the offset has passed another 4 GB. Entry 2
  // (0x00010000 after 0xFFFF0000) and entry 4 (0x00001000 after 0xFFFFF000) are such steps, so
  // entries 2 and 3 gain 4 GB and entry 4 gains 8 GB.
  EXPECT_EQ(index.wrap_points[0], 2u);
  EXPECT_EQ(index.wrap_points[1], 4u);
  EXPECT_EQ(index.wrap_points[2], NO_WRAP_POINT);
  const uint64_t offsets[] = {0, 0xFFFF0000, GB4 + 0x10000, GB4 + 0xFFFFF000, 2 * GB4 + 0x1000};
  for (size_t e = 0; e < 5; ++e) EXPECT_EQ(chunk_offset(index, e), offsets[e]) << e;

  BlockLocation location;
  ASSERT_TRUE(locate_block(index, 1, location));
  EXPECT_EQ(location.chunk_offset, 0xFFFF0000u);
  // Entry 2 minus entry 1 in true offsets: 0x100010000 - 0xFFFF0000 = 0x20000.
  EXPECT_EQ(location.chunk_length, 0x20000u);  // measured right across the wrap
  ASSERT_TRUE(locate_block(index, 3, location));
  EXPECT_EQ(location.chunk_offset, GB4 + 0xFFFFF000);
  EXPECT_EQ(location.chunk_length, 0x2000u);
  // The parser accepted this index, so the limit on chunk length applies when a block is located,
  // not when the index is read.
  EXPECT_FALSE(locate_block(index, 0, location));  // chunk 0 is longer than the read buffer
  EXPECT_FALSE(locate_block(index, 4, location));  // past the last chunk
}

TEST(ChunkIndexFile, AtMostEightWrapPoints) {
  // Each pass adds a high entry and a low one, hence one wrap: 19 entries with nine wraps, one
  // more than wrap_points can record.
  std::vector<uint32_t> entries = {0};
  for (int wrap = 0; wrap < 9; ++wrap) {
    entries.push_back(0xFFF00000);
    entries.push_back(0x1000);
  }
  Bytes bytes = serialize_chunk_index(SMALL_BLOCK_UNIT, 0, entries);
  ChunkIndex index;
  EXPECT_EQ(parse_chunk_index(bytes.data(), bytes.size(), index), IndexStatus::BAD_DATA);
  // Dropping the last pair leaves 17 entries and eight wraps, which must still parse; the last
  // entry then lies at 8 * 4 GB + 0x1000.
  entries.resize(entries.size() - 2);
  index = parsed(entries);
  EXPECT_EQ(chunk_offset(index, entries.size() - 1), 8 * GB4 + 0x1000);
}

TEST(ChunkIndexFile, ReadFromDisk) {
  TempDirectory dir;
  ChunkIndex index;
  const std::string path = dir.path + "/iCOMP.KQK";
  // Nothing has been written yet. A file that cannot be opened has its own status, apart from
  // BAD_DATA for one with bad contents.
  EXPECT_EQ(read_chunk_index(path.c_str(), index), IndexStatus::OPEN_FAILED);
  ASSERT_TRUE(write_index_file(path.c_str(), LARGE_BLOCK_UNIT, 0, {0, 500, 900}));
  ASSERT_EQ(read_chunk_index(path.c_str(), index), IndexStatus::OK);
  EXPECT_EQ(index.block_unit, LARGE_BLOCK_UNIT);
  EXPECT_EQ(index.entries, (std::vector<uint32_t>{0, 500, 900}));
  EXPECT_EQ(chunk_count(index), 2u);
  // A count that promises four billion entries must not make the reader try to hold them.
  Bytes bytes = serialize_chunk_index(SMALL_BLOCK_UNIT, 0, {0, 500, 900});
  bytes[15] = 0xFF;
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  EXPECT_EQ(read_chunk_index(path.c_str(), index), IndexStatus::BAD_DATA);
}

// ---------------------------------------------------------------------------------------
// Check files

TEST(CheckFile, Crc32IsTheStandardOneAndContinues) {
  // 0xCBF43926 is the well-known check value of CRC-32 for the digits "123456789".
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32(digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc32(digits, 0), 0u);
  // The third argument is the CRC of the bytes before, so a block summed in two parts must match
  // the sum in one go. Cuts at 0 and 1000 leave one part empty, which must pass the running value
  // through unchanged.
  const Bytes block = tablebase_like_block(3, 1000);
  for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(513), size_t(1000)})
    EXPECT_EQ(crc32(block.data() + cut, block.size() - cut, crc32(block.data(), cut)), crc32(block.data(), block.size()))
        << cut;
}

TEST(CheckFile, ReadsBackAndRefusesEveryDamagedByte) {
  // Both 64-bit values exceed 32 bits, so a format or parser that kept only the low half would
  // fail the comparisons below.
  const TotalBaseChecks checks{uint64_t(5) << 32 | 77, 0xDEADBEEF, {1, 2, 0xFFFFFFFF}, "KRPKR", uint64_t(3) << 33};
  const Bytes bytes = serialize_checks(checks);
  // Three block CRCs make this 40 + 12 + 4 = 56 bytes.
  ASSERT_EQ(bytes.size(), 40u + 4 * 3 + 4);
  TotalBaseChecks read;
  ASSERT_TRUE(parse_checks(bytes.data(), bytes.size(), read));
  EXPECT_EQ(read.data_size, checks.data_size);
  EXPECT_EQ(read.index_crc, checks.index_crc);
  EXPECT_EQ(read.block_crcs, checks.block_crcs);
  EXPECT_EQ(read.ending, "KRPKR");
  EXPECT_EQ(read.positions, checks.positions);
  // The earlier format names no ending and no size of the table.
  const Bytes unnamed = tb_test::earlier_format_check_file(checks);
  // read still holds "KRPKR" and its position count from the parse above, so the empty values
  // below show that the parser resets fields the input does not carry.
  ASSERT_TRUE(parse_checks(unnamed.data(), unnamed.size(), read));
  EXPECT_EQ(read.data_size, checks.data_size);
  EXPECT_EQ(read.block_crcs, checks.block_crcs);
  EXPECT_EQ(read.ending, "");
  EXPECT_EQ(read.positions, 0u);
  // Flipping a single bit in any of the 56 bytes must be enough for a refusal.
  for (size_t at = 0; at < bytes.size(); ++at) {
    Bytes damaged = bytes;
    damaged[at] ^= 0x04;
    EXPECT_FALSE(parse_checks(damaged.data(), damaged.size(), read)) << at;
  }
  for (size_t size : {size_t(0), size_t(27), bytes.size() - 1}) EXPECT_FALSE(parse_checks(bytes.data(), size, read)) << size;
  // The length must match exactly: one extra byte is refused just as one missing byte is.
  Bytes longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(parse_checks(longer.data(), longer.size(), read));

  TempDirectory dir;
  EXPECT_EQ(read_check_file(dir.path + "/cCOMP.KQK", read), CheckFileStatus::MISSING);
  ASSERT_TRUE(write_check_file(dir.path + "/cCOMP.KQK", checks));
  EXPECT_EQ(read_check_file(dir.path + "/cCOMP.KQK", read), CheckFileStatus::OK);
  EXPECT_EQ(read.block_crcs, checks.block_crcs);
}

// ---------------------------------------------------------------------------------------
// Data and index files written and read back

class TotalBaseRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TotalBaseRoundTrip, EveryBlockReadsBack) {
  const uint32_t unit = GetParam();
  TempDirectory dir;
  // 40 full blocks and a short one: three chunks of the large unit, the last one partial.
  const uint64_t size = 40 * uint64_t(BLOCK_SIZE) + 1234;
  Bytes bytes;
  // A seed per block makes the contents differ, so a reader that returned the wrong block would be
  // noticed. The last pass adds only the remaining 1234 bytes.
  for (uint32_t b = 0; bytes.size() < size; ++b) {
    const Bytes block =
        tablebase_like_block(100 + b, std::min<uint64_t>(BLOCK_SIZE, size - bytes.size()));
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  ASSERT_TRUE(write_totalbase(dir.path, "KRPKR", bytes.data(), size, unit));

  ChunkIndex index;
  ASSERT_EQ(read_chunk_index(totalbase_index_path(dir.path, "KRPKR").c_str(), index),
            IndexStatus::OK);
  EXPECT_EQ(index.block_unit, unit);
  // The small unit stores one block per chunk, giving 41 chunks; the large unit stores 16, so 41
  // blocks split into 16 + 16 + 9.
  EXPECT_EQ(chunk_count(index), unit == SMALL_BLOCK_UNIT ? 41u : 3u);
  FILE* data = open_data_file(totalbase_data_path(dir.path, "KRPKR").c_str());
  ASSERT_NE(data, nullptr);
  Reader reader;
  // The bound is inclusive: block 40 is the short one, for which load must return 1234 instead of
  // BLOCK_SIZE.
  for (uint64_t block = 0; block <= 40; ++block) {
    const size_t length = std::min<uint64_t>(BLOCK_SIZE, size - block * BLOCK_SIZE);
    ASSERT_EQ(reader.load(data, index, block), int(length)) << block;
    const auto first = bytes.begin() + block * BLOCK_SIZE;
    EXPECT_TRUE(std::equal(first, first + length, reader.out.begin())) << block;
    // Past the end of a short block the bytes read as "no information".
    EXPECT_TRUE(std::all_of(reader.out.begin() + length, reader.out.end(),
                            [](uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(reader.load(data, index, 41), DECODE_FAILED);
  // The low 32 bits of 2^40 are zero, so a block number cut to 32 bits would wrongly find block 0.
  EXPECT_EQ(reader.load(data, index, uint64_t(1) << 40), DECODE_FAILED);

  if (unit == LARGE_BLOCK_UNIT) {
    // Positions 0-65535 and 983040-1048575 are directory entries 0 and 15 of chunk 0.
    BlockLocation location;
    // 983040 / 65536 = 15, the last slot of chunk 0. Block 16 is then slot 0 of chunk 1.
    ASSERT_TRUE(locate_block(index, 983040 / BLOCK_SIZE, location));
    EXPECT_EQ(location.chunk_offset, 0u);
    EXPECT_EQ(location.slot, 15u);
    ASSERT_TRUE(locate_block(index, 16, location));
    EXPECT_EQ(location.chunk_offset, uint64_t(index.entries[1]));
    EXPECT_EQ(location.slot, 0u);
  }
  close_data_file(data);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, TotalBaseRoundTrip,
                         ::testing::Values(SMALL_BLOCK_UNIT, LARGE_BLOCK_UNIT),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(TotalBaseFiles, DamagedChunkDirectoryFails) {
  Bytes block = tablebase_like_block(7, BLOCK_SIZE);
  CompressWorkspace scratch;
  Bytes compressed;
  ASSERT_EQ(compress_block(block.data(), block.size(), compressed, scratch), CompressStatus::OK);
  // The directory has eight bytes for each of 16 slots, 128 in all. That offset fits in the one
  // low byte set below; the other slots stay zero, which means unused.
  Bytes chunk(CHUNK_DIRECTORY_BYTES, 0);
  chunk[0] = CHUNK_DIRECTORY_BYTES;  // slot 0 holds the block right after the directory
  chunk.insert(chunk.end(), compressed.begin(), compressed.end());
  const uint32_t length = uint32_t(chunk.size());
  auto pointing_to = [&](uint32_t slot, uint32_t offset) {
    Bytes c = chunk;
    // Writes the low four bytes of the slot's entry, lowest first; the upper four stay zero.
    for (int i = 0; i < 4; ++i) c[8 * slot + i] = uint8_t(offset >> 8 * i);
    return c;
  };

  Reader reader;
  // The intact chunk has to decode first, so that the failures below can be put down to the change
  // each case makes.
  ASSERT_EQ(decode_chunk_block(chunk.data(), length, LARGE_BLOCK_UNIT, 0, reader.out.data(),
                               *reader.workspace),
            int(BLOCK_SIZE));
  EXPECT_EQ(reader.out, block);
  struct Case {
    const char* name;
    Bytes chunk;
    uint32_t length, unit, slot;
  };
  // A valid offset lies past the directory and before length. 8 is too low, length itself is one
  // past the last byte, and 0xFFFFFFF0 is close enough to 2^32 that adding 16 to it in 32 bits
  // would wrap to 0. In the case of length 100 the buffer is still whole, so the stated length
  // alone must cause the refusal.
  const Case cases[] = {
      {"unused slot", chunk, length, LARGE_BLOCK_UNIT, 3},
      {"slot beyond the directory", chunk, length, LARGE_BLOCK_UNIT, 16},
      {"offset inside the directory", pointing_to(0, 8), length, LARGE_BLOCK_UNIT, 0},
      {"offset at the chunk end", pointing_to(0, length), length, LARGE_BLOCK_UNIT, 0},
      {"offset beyond the chunk", pointing_to(0, 0xFFFFFFF0), length, LARGE_BLOCK_UNIT, 0},
      {"chunk shorter than the directory", chunk, 100, LARGE_BLOCK_UNIT, 0},
      {"small unit has no slots", compressed, uint32_t(compressed.size()), SMALL_BLOCK_UNIT, 1},
      {"unknown unit", compressed, uint32_t(compressed.size()), 12345, 0},
  };
  for (const Case& c : cases) {
    // A nonzero fill, so the zeros checked below can only have been written by the failed call.
    std::fill(reader.out.begin(), reader.out.end(), 0x5A);
    EXPECT_EQ(decode_chunk_block(c.chunk.data(), c.length, c.unit, c.slot, reader.out.data(),
                                 *reader.workspace),
              DECODE_FAILED)
        << c.name;
    // A failed block reads as "no information", never as stale bytes.
    EXPECT_TRUE(std::all_of(reader.out.begin(), reader.out.end(), [](uint8_t b) { return b == 0; }))
        << c.name;
  }
}

TEST(TotalBaseFiles, MissingOrShortDataFileFails) {
  TempDirectory dir;
  const Bytes bytes = tablebase_like_block(8, 3 * BLOCK_SIZE);
  ASSERT_TRUE(write_totalbase(dir.path, "KQKR", bytes.data(), bytes.size(), SMALL_BLOCK_UNIT));
  ChunkIndex index;
  ASSERT_EQ(read_chunk_index(totalbase_index_path(dir.path, "KQKR").c_str(), index),
            IndexStatus::OK);
  Reader reader;
  // A null file, which open_data_file returns for a missing path, gives an ordinary decode
  // failure.
  EXPECT_EQ(reader.load(nullptr, index, 0), DECODE_FAILED);
  EXPECT_EQ(open_data_file((dir.path + "/COMP.KRKQ").c_str()), nullptr);

  // Cut the data file inside its last chunk: the first chunks still read, the last fails.
  const std::string data_path = totalbase_data_path(dir.path, "KQKR");
  // Three blocks of the small unit make three chunks and four entries, so entries[3] is the end of
  // the data. Cutting one byte before it shortens chunk 2 and leaves chunks 0 and 1 whole.
  ASSERT_EQ(truncate(data_path.c_str(), off_t(index.entries[3]) - 1), 0);
  FILE* data = open_data_file(data_path.c_str());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(reader.load(data, index, 1), int(BLOCK_SIZE));
  EXPECT_EQ(reader.load(data, index, 2), DECODE_FAILED);
  close_data_file(data);
}

TEST(TotalBaseFiles, WriterRefusesWhatCannotBeRead) {
  TempDirectory dir;
  TotalBaseWriter writer;
  // 4096 is neither of the two block units. The second call shows that a missing directory is not
  // created. The same writer is opened again below, so a refused open must leave it usable.
  EXPECT_FALSE(open_totalbase_writer(writer, dir.path, "KQK", 4096));
  EXPECT_FALSE(open_totalbase_writer(writer, dir.path + "/missing", "KQK", SMALL_BLOCK_UNIT));

  // A short block must be the last one.
  const Bytes block = tablebase_like_block(9, BLOCK_SIZE);
  ASSERT_TRUE(open_totalbase_writer(writer, dir.path, "KQK", LARGE_BLOCK_UNIT));
  // A short block is accepted when written, since it may be the last; the error shows only when
  // another block follows. finish then reports failure and neither file remains.
  EXPECT_EQ(write_totalbase_block(writer, block.data(), 1000), CompressStatus::OK);
  EXPECT_EQ(write_totalbase_block(writer, block.data(), BLOCK_SIZE), CompressStatus::WRITE_FAILED);
  EXPECT_FALSE(finish_totalbase_writer(writer));
  EXPECT_FALSE(std::filesystem::exists(totalbase_index_path(dir.path, "KQK")));
  EXPECT_FALSE(std::filesystem::exists(totalbase_data_path(dir.path, "KQK")));

  // An unstorable position byte fails the whole TotalBase.
  Bytes reserved = block;
  reserved[77] = 251;
  // One bad byte among otherwise valid ones is enough, and no index is left behind that would make
  // the table look complete.
  EXPECT_FALSE(
      write_totalbase(dir.path, "KRK", reserved.data(), reserved.size(), SMALL_BLOCK_UNIT));
  EXPECT_FALSE(std::filesystem::exists(totalbase_index_path(dir.path, "KRK")));
}

TEST(TotalBaseFiles, ChunkBeyondFourGigabytesReadsBack) {
  // A sparse data file: 4096 chunks of holes fill the first 4 GB, chunk 4096 starts 100
  // bytes past it.  Only the real chunks are ever read.
  TempDirectory dir;
  const std::string data_path = dir.path + "/COMP.KBNK";
  const Bytes block = tablebase_like_block(10, BLOCK_SIZE);
  CompressWorkspace scratch;
  Bytes compressed;
  ASSERT_EQ(compress_block(block.data(), block.size(), compressed, scratch), CompressStatus::OK);

  std::vector<uint32_t> entries;
  // Chunk e starts at e * 1 MB, so 4096 of them cover exactly 2^32 bytes. Entry 4095 is 0xFFF00000
  // and the next is 100, and this drop is what the parser takes as the wrap.
  for (uint32_t e = 0; e < 4096; ++e) entries.push_back(e * 1048576);
  entries.push_back(100);  // low 32 bits of 2^32 + 100
  entries.push_back(100 + uint32_t(compressed.size()));
  const ChunkIndex index = parsed(entries);
  ASSERT_EQ(chunk_offset(index, 4096), GB4 + 100);

  FILE* file = std::fopen(data_path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // Seeking past the end and writing there leaves a hole before the block, so the file needs
  // little disk space where sparse files are supported.
  const bool written =
      fseeko(file, off_t(GB4 + 100), SEEK_SET) == 0 &&
      std::fwrite(compressed.data(), 1, compressed.size(), file) == compressed.size();
  // fclose comes first in the condition, so the file is closed on either path and a write error
  // that surfaces at the final flush also leads to the skip.
  if (std::fclose(file) != 0 || !written) GTEST_SKIP() << "no sparse files beyond 4 GB here";

  FILE* data = open_data_file(data_path.c_str());
  Reader reader;
  ASSERT_EQ(reader.load(data, index, 4096), int(BLOCK_SIZE));
  EXPECT_EQ(reader.out, block);
  EXPECT_EQ(reader.load(data, index, 4095), DECODE_FAILED);  // a hole decodes to nothing
  close_data_file(data);
}

}  // namespace
