// TotalBase block decoding on any bytes, and the codec's round trip.  The first byte picks
// the case:
//   0  decompress one block
//   1  decode a chunk of the 65536-byte block unit
//   2  decode one slot of a chunk of the 1 MB block unit (slot from the second byte)
//   3  parse an index file and locate blocks through it
//   4  compress the bytes as position bytes and decompress them: the same bytes must return
// A decoder may refuse its input; it may never write past its output or report more bytes
// than a block holds.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "tablebase/compress.h"
#include "tablebase/decompress.h"

namespace {

using namespace tablebase;

DecodeWorkspace& decode_workspace() {
  static const std::unique_ptr<DecodeWorkspace> workspace = make_decode_workspace();
  return *workspace;
}

// Output with guard bytes behind the block, which no decoder may touch.
struct GuardedBlock {
  static constexpr size_t GUARD = 64;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(BLOCK_SIZE + GUARD, 0xA5);
  uint8_t* out() { return bytes.data(); }
  bool guard_intact() const {
    return std::all_of(bytes.begin() + BLOCK_SIZE, bytes.end(), [](uint8_t b) { return b == 0xA5; });
  }
};

void check_decoded(int count, const GuardedBlock& block) {
  FUZZ_CHECK(count == DECODE_FAILED || (count >= 0 && uint32_t(count) <= BLOCK_SIZE));
  FUZZ_CHECK(block.guard_intact());
}

void locate_through_index(const uint8_t* data, size_t size) {
  ChunkIndex index;
  if (parse_chunk_index(data, size, index) != IndexStatus::OK) return;
  const size_t chunks = chunk_count(index);
  const uint64_t blocks_per_chunk = index.block_unit / BLOCK_SIZE;
  for (uint64_t block : {uint64_t(0), uint64_t(chunks) * blocks_per_chunk / 2,
                         uint64_t(chunks) * blocks_per_chunk - 1, uint64_t(chunks) * blocks_per_chunk}) {
    BlockLocation location;
    if (!locate_block(index, block, location)) continue;
    FUZZ_CHECK(location.chunk_length <= READ_BUFFER_SIZE);
    FUZZ_CHECK(location.slot < BLOCKS_PER_LARGE_CHUNK);
  }
}

void round_trip(const uint8_t* data, size_t size) {
  std::vector<uint8_t> positions(data, data + std::min<size_t>(size, BLOCK_SIZE));
  // The byte-run digits cannot be stored as position bytes.
  for (uint8_t& b : positions)
    if (b == BYTE_RUN_LOW || b == BYTE_RUN_HIGH) b = 0;
  static CompressWorkspace compress_workspace;
  std::vector<uint8_t> compressed;
  if (compress_block(positions.data(), positions.size(), compressed, compress_workspace) != CompressStatus::OK)
    return;
  GuardedBlock block;
  const int count = decompress_block(block.out(), compressed.data(), compressed.size(), decode_workspace());
  check_decoded(count, block);
  FUZZ_CHECK(count == int(positions.size()));
  FUZZ_CHECK(std::equal(positions.begin(), positions.end(), block.out()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > READ_BUFFER_SIZE) return 0;
  const uint8_t mode = data[0] % 5;
  const uint8_t slot = data[1] % BLOCKS_PER_LARGE_CHUNK;
  data += 2;
  size -= 2;
  // The input ends where libFuzzer's buffer ends, so the address sanitizer sees any read past
  // the length a decoder is given.
  const std::vector<uint8_t> input(data, data + size);
  GuardedBlock block;
  switch (mode) {
    case 0:
      check_decoded(decompress_block(block.out(), input.data(), input.size(), decode_workspace()), block);
      break;
    case 1:
      check_decoded(decode_chunk_block(input.data(), uint32_t(input.size()), SMALL_BLOCK_UNIT, 0,
                                       block.out(), decode_workspace()),
                    block);
      break;
    case 2:
      check_decoded(decode_chunk_block(input.data(), uint32_t(input.size()), LARGE_BLOCK_UNIT, slot,
                                       block.out(), decode_workspace()),
                    block);
      break;
    case 3:
      locate_through_index(input.data(), input.size());
      break;
    default:
      round_trip(input.data(), input.size());
  }
  return 0;
}
