// TotalBase files on the writing side: compressing position bytes into blocks exactly as
// decompress.h reads them back (byte runs, Burrows-Wheeler transform, move-to-front with run
// digits, Huffman coding), and writing the data and index files for either block unit.
// Used by the tablebase generator; the engine itself only reads.
//
// Nothing here is global: each thread that compresses owns its CompressWorkspace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tablebase/decompress.h"

namespace tablebase {

// The move-to-front list may hold at most 253 values: list positions share the symbol
// alphabet with the run digits 253 and 254.
constexpr int MAX_MTF_LIST = 253;

enum class CompressStatus {
  OK,
  TOO_LONG,         // more than BLOCK_SIZE position bytes
  RESERVED_VALUE,   // a position byte 251 or 252: those are run digits of the byte-run stage
  TOO_MANY_VALUES,  // more than 253 distinct values after the byte runs, or more than 255
                    // distinct symbols for the Huffman code table
  INCOMPRESSIBLE,   // the move-to-front stage yields more than BLOCK_SIZE symbols (only
                    // nearly random blocks over a large alphabet do this)
  WRITE_FAILED,     // the data file could not be written, the writer had failed before, or
                    // a chunk would outgrow the reader's buffer
};

// Buffers reused from block to block.
struct CompressWorkspace {
  std::vector<uint8_t> runs, transformed, symbols;
  std::vector<uint32_t> order, rank, order_next, rank_next, counts;
};

// Replaces each run of L equal bytes by the run digits of L - 1 followed by the byte.
// `out` has room for `length` bytes (the output is never longer).  Returns the output
// length, or -1 when the input holds a byte run digit (251 or 252).
int byte_run_encode(const uint8_t* in, size_t length, uint8_t* out);

// Burrows-Wheeler transform over the cyclic rotations of the input: `out` receives the last
// column of the sorted rotations; returns the row of the unrotated input (primary index).
uint32_t forward_bwt(const uint8_t* in, size_t length, uint8_t* out, CompressWorkspace& workspace);

// Move-to-front with run digits: `symbols` receives the list size, the initial list (values
// in order of first appearance) and the coded runs.  False when more than MAX_MTF_LIST
// distinct values occur.
bool mtf_run_encode(const uint8_t* in, size_t length, std::vector<uint8_t>& symbols);

// Huffman code lengths for the symbol frequencies, none longer than `max_length`: over-long
// codes are avoided by flattening the frequencies and building again.  A single used symbol
// gets length 1; unused symbols get 0.  False when more than MAX_CODE_ENTRIES symbols are
// used or `max_length` bits cannot give each used symbol a code word.
bool huffman_code_lengths(const uint64_t frequencies[256], int max_length, uint8_t lengths[256]);

// Appends the Huffman section coding `count` symbols to `out`.  False when more than
// MAX_CODE_ENTRIES distinct symbols occur.
bool huffman_encode(const uint8_t* symbols, size_t count, std::vector<uint8_t>& out);

// Compresses up to BLOCK_SIZE position bytes into one block (replacing the contents of
// `out`).  Position bytes 251 and 252 cannot be stored.
CompressStatus compress_block(const uint8_t* in, size_t length, std::vector<uint8_t>& out,
                              CompressWorkspace& workspace);

// ---------------------------------------------------------------------------------------
// Files

// The bytes of an index file: magic, block-unit word, an unused word, the entry count and
// the entries.
std::vector<uint8_t> serialize_chunk_index(uint32_t block_unit, uint32_t high_bits,
                                           const std::vector<uint32_t>& entries);
bool write_index_file(const char* path, uint32_t block_unit, uint32_t high_bits,
                      const std::vector<uint32_t>& entries);

// Streams the blocks of one TotalBase, in order, into its data file; finishing writes the
// index file and the check file.  Every block but the last must be full.
struct TotalBaseWriter {
  FILE* data_file = nullptr;
  std::string data_path, index_path, check_path;
  std::string ending;             // the file-name form, recorded in the check file
  uint32_t block_unit = 0;
  uint64_t data_size = 0;         // bytes written to the data file so far
  uint64_t positions = 0;         // position bytes stored so far
  std::vector<uint32_t> entries;  // low 32 bits of each chunk start, then of the end
  std::vector<uint8_t> chunk;     // the large-unit chunk being assembled
  std::vector<uint32_t> block_crcs;  // CRC-32 of each compressed block, for the check file
  uint32_t blocks_in_chunk = 0;
  bool short_block_seen = false;  // a short block must be the last one
  bool failed = false;
  std::vector<uint8_t> compressed;
  CompressWorkspace workspace;
};

// Creates "COMP.<name>" in the directory; the index "iCOMP.<name>" and the check file
// "cCOMP.<name>" are written by finish.
bool open_totalbase_writer(TotalBaseWriter& writer, const std::string& directory,
                           const std::string& file_name_form, uint32_t block_unit);
// Compresses and appends the next block of `length` (1 to BLOCK_SIZE) position bytes.
CompressStatus write_totalbase_block(TotalBaseWriter& writer, const uint8_t* bytes, size_t length);
// Appends a block already compressed by compress_block (for generators that compress on
// several threads) holding `length` position bytes.
bool append_compressed_block(TotalBaseWriter& writer, const uint8_t* block, size_t size,
                             size_t length);
// Writes the last chunk, the index file and the check file and closes the data file.  False if anything
// failed on the way (an I/O error, an unstorable block, a data file too large to index);
// the data file is then removed, so no half-written TotalBase is left to be registered.
bool finish_totalbase_writer(TotalBaseWriter& writer);

// Writes both files of a TotalBase held in memory, `size` position bytes.
bool write_totalbase(const std::string& directory, const std::string& file_name_form,
                     const uint8_t* bytes, uint64_t size, uint32_t block_unit);

}  // namespace tablebase
