// Check files: beside the data file "COMP.<name>" of a TotalBase the generator writes
// "cCOMP.<name>", which records the data file's size, a CRC-32 of the index file and a CRC-32
// of every compressed block.  Registration compares the sizes and the index; every block is
// compared with its CRC when it is decompressed, so that a damaged block is never used.
//
// Layout (integers little-endian):
//   0        4   the bytes "QTBC"
//   4        4   u32 format, 1
//   8        8   u64 size of the data file in bytes
//   16       4   u32 CRC-32 of the whole index file
//   20       4   u32 N, the number of blocks of the table
//   24       4N  u32 CRC-32 of each compressed block, in block order
//   24 + 4N  4   u32 CRC-32 of all the bytes before it
//
// A block's bytes run from its start in the data file (its chunk, or for the large unit its
// directory offset inside the chunk) to the start of the next block of its chunk, or the
// chunk's end.  Files written before check files existed have none; they are still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tablebase {

constexpr uint8_t CHECK_MAGIC[4] = {'Q', 'T', 'B', 'C'};
constexpr uint32_t CHECK_FORMAT = 1;

// CRC-32 (the polynomial of zlib and PNG, reflected, 0xEDB88320); `crc` continues an earlier
// call: crc32(b, n) == crc32(b + k, n - k, crc32(b, k)).
uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0);

struct TotalBaseChecks {
  uint64_t data_size = 0;
  uint32_t index_crc = 0;
  std::vector<uint32_t> block_crcs;
};

std::vector<uint8_t> serialize_checks(const TotalBaseChecks& checks);
// False when the bytes are not a whole check file of this format (wrong first bytes, a size
// that does not fit the block count, or a failing CRC of its own).
bool parse_checks(const uint8_t* bytes, size_t size, TotalBaseChecks& checks);

enum class CheckFileStatus { OK, MISSING, DAMAGED };
// Reads the check file at `path`; a file much larger than any table needs is DAMAGED
// without being read.
CheckFileStatus read_check_file(const std::string& path, TotalBaseChecks& checks);
bool write_check_file(const std::string& path, const TotalBaseChecks& checks);

// "cCOMP.KQKR" inside the directory (given without the trailing slash).
std::string totalbase_check_path(const std::string& directory, const std::string& file_name_form);
constexpr const char* CHECK_FILE_PREFIX = "cCOMP.";

}  // namespace tablebase
