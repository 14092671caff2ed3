// TotalBase files on the reading side: the index file (chunk index with its 4 GB wrap
// points), locating and reading one chunk of the data file, and turning a compressed block
// back into its 65536 position bytes.  The block cache and the registry sit above this file.
//
// Every length, offset, table size and index that comes from a file is checked before it
// is used: a damaged file makes a call fail, it never makes one read or write out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tablebase {

// Position bytes per decompressed block; the block of position p is p / BLOCK_SIZE.
constexpr uint32_t BLOCK_SIZE = 65536;
// The two block units an index file may declare: one block per chunk, or sixteen blocks
// per chunk behind a directory of sixteen 8-byte entries.
constexpr uint32_t SMALL_BLOCK_UNIT = 65536;
constexpr uint32_t LARGE_BLOCK_UNIT = 1048576;
constexpr uint32_t BLOCKS_PER_LARGE_CHUNK = 16;
constexpr uint32_t CHUNK_DIRECTORY_BYTES = 8 * BLOCKS_PER_LARGE_CHUNK;
// The largest chunk a data file may hold (the size of the engine's read buffer).
constexpr uint32_t READ_BUFFER_SIZE = 1048704;
// Huffman code words are 1 to 24 bits long; the code table has at most 255 entries.
constexpr int MAX_CODE_LENGTH = 24;
constexpr int MAX_CODE_ENTRIES = 255;
// Run digits of the move-to-front stage and of the byte-run stage.
constexpr uint8_t MTF_RUN_LOW = 253, MTF_RUN_HIGH = 254;
constexpr uint8_t BYTE_RUN_LOW = 251, BYTE_RUN_HIGH = 252;
// An index file records at most this many steps of its chunk offsets past 2^32.
constexpr int MAX_WRAP_POINTS = 8;
constexpr uint32_t NO_WRAP_POINT = 0xFFFFFFFF;
constexpr uint8_t INDEX_MAGIC[4] = {0xCA, 0x7F, 0x0B, 0xAA};

// The largest position byte a TotalBase holds: a loss in 247 moves (the generator writes
// longer losses as this one).  A decoded block with a larger byte is damaged.
constexpr uint8_t MAX_POSITION_BYTE = 250;

// Returned by the decoding stages instead of a byte or symbol count when the input is
// malformed.
constexpr int DECODE_FAILED = -1;

// "iCOMP.KQKR" and "COMP.KQKR" inside the directory (given without the trailing slash).
std::string totalbase_index_path(const std::string& directory, const std::string& file_name_form);
std::string totalbase_data_path(const std::string& directory, const std::string& file_name_form);

// ---------------------------------------------------------------------------------------
// Index file

struct ChunkIndex {
  uint32_t block_unit = 0;  // SMALL_BLOCK_UNIT or LARGE_BLOCK_UNIT
  uint32_t high_bits = 0;   // bits 28-31 of the block-unit word, kept but not used
  // Low 32 bits of each chunk's start offset; the last entry is the end of the last chunk,
  // so there is one chunk fewer than entries.
  std::vector<uint32_t> entries;
  // Chunk numbers from which offsets are 2^32 higher than their entries say, ascending;
  // unused places hold NO_WRAP_POINT.
  uint32_t wrap_points[MAX_WRAP_POINTS] = {NO_WRAP_POINT, NO_WRAP_POINT, NO_WRAP_POINT,
                                           NO_WRAP_POINT, NO_WRAP_POINT, NO_WRAP_POINT,
                                           NO_WRAP_POINT, NO_WRAP_POINT};
};

enum class IndexStatus {
  OK,
  OPEN_FAILED,  // the file could not be opened
  BAD_DATA,     // wrong first bytes, unknown block unit, short file, too many wrap points
};

// Parses the bytes of an index file.  Anything but OK leaves the TotalBase unusable.
IndexStatus parse_chunk_index(const uint8_t* bytes, size_t size, ChunkIndex& index);
// Reads and parses the index file at `path`.
IndexStatus read_chunk_index(const char* path, ChunkIndex& index);

size_t chunk_count(const ChunkIndex& index);
// Full 64-bit data-file offset of chunk e (e < chunk_count, or e = chunk_count for the end).
uint64_t chunk_offset(const ChunkIndex& index, size_t e);

// Where the data file holds a block: its chunk and, for the large unit, its directory slot.
struct BlockLocation {
  uint64_t chunk_offset = 0;
  uint32_t chunk_length = 0;
  uint32_t slot = 0;  // directory entry inside the chunk; 0 for the small unit
};

// False when the block lies beyond the chunk index or its chunk is longer than the read
// buffer (or too short to hold the chunk directory).
bool locate_block(const ChunkIndex& index, uint64_t block, BlockLocation& location);

// ---------------------------------------------------------------------------------------
// Data file

// Opens a data file for reading; nullptr when it is missing or no regular file (a FIFO is
// never opened: its open would wait for a writer).
FILE* open_data_file(const char* path);
void close_data_file(FILE* file);
// Reads exactly `length` bytes at `offset` into `buffer`; false on a seek or short read.
bool read_chunk(FILE* file, uint64_t offset, uint32_t length, uint8_t* buffer);

// ---------------------------------------------------------------------------------------
// Block decompression

// Scratch memory of the decoder (about 1 MB): allocate one with make_decode_workspace and
// reuse it for every block; it holds nothing between calls.
struct DecodeWorkspace {
  // Huffman lookup tables: table 0 takes the first 8 bits of the stream; tables for bits
  // 8-15 and 16-23 of longer codes follow.  An entry holds a symbol in its low byte with the
  // full code length in its top byte, or the number of the next-level table (top byte 0), or
  // 0 for a bit pattern no code word begins with.
  static constexpr int MAX_TABLES = 1 + 2 * MAX_CODE_ENTRIES;
  uint32_t lookup[MAX_TABLES][256];
  uint8_t symbols[BLOCK_SIZE];
  uint8_t transformed[BLOCK_SIZE];
  uint32_t links[BLOCK_SIZE];
};
std::unique_ptr<DecodeWorkspace> make_decode_workspace();

// Decodes the Huffman section of `length` bytes into `out` (room for `capacity` symbols).
// Returns the number of symbols S, or DECODE_FAILED.
int huffman_decode(const uint8_t* section, size_t length, uint8_t* out, size_t capacity,
                   DecodeWorkspace& workspace);

// The stages below may leave any bytes in `out` past the count they return.
//
// Undoes the move-to-front stage with its run digits: `symbols` starts with the list size
// and the initial list.  Returns the number of bytes written, or DECODE_FAILED.
int mtf_run_decode(const uint8_t* symbols, size_t count, uint8_t* out, size_t capacity);

// Inverse Burrows-Wheeler transform of `length` bytes; `links` has room for `length`
// entries.  False when the primary index lies outside the input.
bool inverse_bwt(const uint8_t* in, size_t length, uint8_t* out, uint32_t primary, uint32_t* links);

// Expands byte runs (run digits stand before the byte they repeat).  Returns the number of
// bytes written, or DECODE_FAILED when they would not fit.
int byte_run_decode(const uint8_t* in, size_t length, uint8_t* out, size_t capacity);

// Decompresses one compressed block of `length` bytes into `out` (BLOCK_SIZE bytes).
// Returns the number of position bytes (BLOCK_SIZE for a full block), or DECODE_FAILED;
// the rest of `out` is unspecified.
int decompress_block(uint8_t* out, const uint8_t* block, size_t length, DecodeWorkspace& workspace);

// Where the compressed block in directory slot `slot` of a chunk just read from the data file
// lies (the whole chunk for the small unit): from its directory offset to the offset of the
// next slot, or to the chunk's end when the next slot is unused or does not lie beyond it.
// False when the directory does not place the block inside the chunk.
bool chunk_block_bytes(const uint8_t* chunk, uint32_t chunk_length, uint32_t block_unit,
                       uint32_t slot, uint32_t& offset, uint32_t& length);

// Decodes the block in directory slot `slot` of a chunk just read from the data file (the
// whole chunk for the small unit) into `out`, filling any bytes past a short last block
// with 0 (no information).  Returns the number of decoded bytes, or DECODE_FAILED.
int decode_chunk_block(const uint8_t* chunk, uint32_t chunk_length, uint32_t block_unit,
                       uint32_t slot, uint8_t* out, DecodeWorkspace& workspace);

// Locates, reads and decodes `block` of an open data file: the path from a block number to
// its 65536 position bytes.  `read_buffer` has READ_BUFFER_SIZE bytes.  Returns the number
// of decoded bytes, or DECODE_FAILED (the probe then has no information).
int load_block(FILE* data_file, const ChunkIndex& index, uint64_t block, uint8_t* read_buffer,
               uint8_t* out, DecodeWorkspace& workspace);

// The CRC-32 of the compressed bytes of each of the first `blocks` blocks of a data file, as the
// check file records them; false when a block cannot be located or read.  `read_buffer` has
// READ_BUFFER_SIZE bytes.
bool compute_block_crcs(FILE* data_file, const ChunkIndex& index, uint64_t blocks, uint8_t* read_buffer,
                        std::vector<uint32_t>& crcs);

enum class BlockStatus {
  OK,
  NOT_READ,     // beyond the chunk index, or the data file cannot be read there
  CHECK_FAILED, // the compressed bytes do not match their CRC
  NOT_DECODED,  // the decoder found the block malformed, it holds too few or too many bytes, or
                // a byte above MAX_POSITION_BYTE
};

// load_block with the checks of a table: the block's compressed bytes must match
// `expected_crc` (unless it is nullptr: a file without a check file), and the block must
// decode to exactly `expected_length` position bytes, none above MAX_POSITION_BYTE.  Anything
// but OK leaves `out` all 0.
BlockStatus load_checked_block(FILE* data_file, const ChunkIndex& index, uint64_t block,
                               uint32_t expected_length, const uint32_t* expected_crc,
                               uint8_t* read_buffer, uint8_t* out, DecodeWorkspace& workspace);

}  // namespace tablebase
