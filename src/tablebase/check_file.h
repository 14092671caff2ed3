// Check files: beside the data file "COMP.<name>" of a TotalBase the generator writes
// "cCOMP.<name>", which records the ending and the size of its table, the data file's size, a
// CRC-32 of the index file and a CRC-32 of every compressed block.  Registration compares the
// ending with the file's name, and the sizes and the index with the other two files; every
// block is compared with its CRC when it is decompressed, so that a damaged block is never
// used, and the files of one ending copied over another's are refused.
//
// Layout (integers little-endian):
//   0        4   the bytes "QTBC"
//   4        4   u32 format, 2
//   8        8   u64 size of the data file in bytes
//   16       4   u32 CRC-32 of the whole index file
//   20       8   the ending in the form of the file names ("KQKR"), padded with zero bytes
//   28       8   u64 positions of the table
//   36       4   u32 N, the number of blocks of the table
//   40       4N  u32 CRC-32 of each compressed block, in block order
//   40 + 4N  4   u32 CRC-32 of all the bytes before it
//
// Format 1, written before check files named their ending, lacks the bytes 20 to 35: the
// block count follows the index CRC.  It is still read.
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
constexpr uint32_t CHECK_FORMAT = 2;
constexpr uint32_t UNNAMED_CHECK_FORMAT = 1;  // the earlier format, without the ending
constexpr size_t CHECK_ENDING_BYTES = 8;

// CRC-32 (the polynomial of zlib and PNG, reflected, 0xEDB88320); `crc` continues an earlier
// call: crc32(b, n) == crc32(b + k, n - k, crc32(b, k)).
uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0);

struct TotalBaseChecks {
  uint64_t data_size = 0;
  uint32_t index_crc = 0;
  std::vector<uint32_t> block_crcs;
  std::string ending;      // "KQKR"; empty when read from a file of the earlier format
  uint64_t positions = 0;  // of the table; 0 when read from a file of the earlier format
};

// In the current format; an ending longer than CHECK_ENDING_BYTES is cut.
std::vector<uint8_t> serialize_checks(const TotalBaseChecks& checks);
// False when the bytes are not a whole check file of either format (wrong first bytes, a size
// that does not fit the block count, an ending that is no text, or a failing CRC of its own).
bool parse_checks(const uint8_t* bytes, size_t size, TotalBaseChecks& checks);

// MISSING: nothing at the path.  UNREADABLE: a file that may not be opened or cannot be read
// through.  NOT_REGULAR: a FIFO, a device or a directory, which is never opened.  DAMAGED:
// not a check file.
enum class CheckFileStatus { OK, MISSING, UNREADABLE, NOT_REGULAR, DAMAGED };
// Reads the check file at `path`; a file much larger than any table needs is DAMAGED
// without being read.
CheckFileStatus read_check_file(const std::string& path, TotalBaseChecks& checks);
bool write_check_file(const std::string& path, const TotalBaseChecks& checks);

// "cCOMP.KQKR" inside the directory (given without the trailing slash).
std::string totalbase_check_path(const std::string& directory, const std::string& file_name_form);
constexpr const char* CHECK_FILE_PREFIX = "cCOMP.";

}  // namespace tablebase
