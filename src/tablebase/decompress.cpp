#include "tablebase/decompress.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "tablebase/check_file.h"
#include "tablebase/directory_scan.h"

namespace tablebase {

namespace {

uint32_t load_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t SYMBOL_FLAG_SHIFT = 24;

// Enters one code word into the lookup tables.  False when the code table is not a prefix
// code (a code word equal to, or a prefix of, another one).
bool insert_code(DecodeWorkspace& workspace, int& tables_used, uint32_t code, int length,
                 uint8_t symbol) {
  uint32_t* table = workspace.lookup[0];
  int shift = 0;
  while (length - shift > 8) {
    uint32_t& entry = table[(code >> shift) & 0xFF];
    if (entry == 0) {
      if (tables_used == DecodeWorkspace::MAX_TABLES) return false;
      std::memset(workspace.lookup[tables_used], 0, sizeof workspace.lookup[0]);
      entry = uint32_t(tables_used++);
    } else if (entry >> SYMBOL_FLAG_SHIFT) {
      return false;  // a shorter code word is a prefix of this one
    }
    table = workspace.lookup[entry];
    shift += 8;
  }
  const int rest = length - shift;  // 1 to 8 bits inside this table
  const uint32_t base = (code >> shift) & ((1u << rest) - 1);
  const uint32_t value = uint32_t(length) << SYMBOL_FLAG_SHIFT | symbol;
  for (uint32_t high = 0; high < (1u << (8 - rest)); ++high) {
    uint32_t& entry = table[base | high << rest];
    if (entry != 0) return false;  // overlaps another code word
    entry = value;
  }
  return true;
}

// Writes `count` copies of `value`; the buffer has `room` >= count bytes from `out`.  Most
// runs are short, and a fixed 16-byte fill is one store where a call to memset with a
// variable length costs more than the run itself; the bytes it writes past the run are
// overwritten by the next run or lie past the decoded length.
inline void fill_run(uint8_t* out, uint8_t value, size_t count, size_t room) {
  if (count <= 16 && room >= 16)
    std::memset(out, value, 16);
  else
    std::memset(out, value, count);
}

// Reads bit fields of up to 24 bits, least significant bit of each byte first, refusing to
// read past the end.  Used for the code words, where speed does not matter.
struct FieldReader {
  const uint8_t* bytes;
  size_t bit_count;
  size_t bit_position = 0;

  bool read(int width, uint32_t& value) {
    if (bit_count - bit_position < size_t(width)) return false;
    value = 0;
    for (int i = 0; i < width; ++i, ++bit_position)
      value |= uint32_t(bytes[bit_position >> 3] >> (bit_position & 7) & 1) << i;
    return true;
  }
};

}  // namespace

std::string totalbase_index_path(const std::string& directory, const std::string& file_name_form) {
  return directory + "/iCOMP." + file_name_form;
}

std::string totalbase_data_path(const std::string& directory, const std::string& file_name_form) {
  return directory + "/COMP." + file_name_form;
}

// ---------------------------------------------------------------------------------------
// Index file

IndexStatus parse_chunk_index(const uint8_t* bytes, size_t size, ChunkIndex& index) {
  if (size < 16 || std::memcmp(bytes, INDEX_MAGIC, 4) != 0) return IndexStatus::BAD_DATA;
  ChunkIndex parsed;
  const uint32_t unit_word = load_u32(bytes + 4);
  parsed.block_unit = unit_word & 0x0FFFFFFF;
  parsed.high_bits = unit_word >> 28;
  if (parsed.block_unit != SMALL_BLOCK_UNIT && parsed.block_unit != LARGE_BLOCK_UNIT)
    return IndexStatus::BAD_DATA;
  const uint32_t count = load_u32(bytes + 12);
  // At least one chunk (a start and an end), and every entry inside the file.
  if (count < 2 || count > (size - 16) / 4) return IndexStatus::BAD_DATA;
  parsed.entries.resize(count);
  for (uint32_t e = 0; e < count; ++e) parsed.entries[e] = load_u32(bytes + 16 + 4 * size_t(e));

  // Entries hold only the low 32 bits of each offset; a smaller entry than the one before
  // it means the offsets stepped past another multiple of 2^32.
  int wraps = 0;
  for (uint32_t j = 1; j < count; ++j) {
    if (parsed.entries[j] >= parsed.entries[j - 1]) continue;
    if (wraps == MAX_WRAP_POINTS) return IndexStatus::BAD_DATA;  // offsets not representable
    parsed.wrap_points[wraps++] = j;
  }
  index = std::move(parsed);
  return IndexStatus::OK;
}

IndexStatus read_chunk_index(const char* path, ChunkIndex& index) {
  FileKind kind;
  FILE* file = open_regular_file(path, kind);
  if (!file) return IndexStatus::OPEN_FAILED;
  IndexStatus status = IndexStatus::BAD_DATA;
  uint8_t header[16];
  if (std::fread(header, 1, sizeof header, file) == sizeof header) {
    // Size the read by the declared entry count, checked against the real file size so
    // that a damaged count never makes us allocate or read more than the file holds.
    const uint64_t needed = 16 + 4 * uint64_t(load_u32(header + 12));
    if (fseeko(file, 0, SEEK_END) == 0) {
      const off_t file_size = ftello(file);
      if (file_size >= 0 && uint64_t(file_size) >= needed && fseeko(file, 0, SEEK_SET) == 0) {
        std::vector<uint8_t> bytes(needed);
        if (std::fread(bytes.data(), 1, needed, file) == needed)
          status = parse_chunk_index(bytes.data(), needed, index);
      }
    }
  }
  std::fclose(file);
  return status;
}

size_t chunk_count(const ChunkIndex& index) {
  return index.entries.empty() ? 0 : index.entries.size() - 1;
}

uint64_t chunk_offset(const ChunkIndex& index, size_t e) {
  uint64_t wraps = 0;
  for (uint32_t point : index.wrap_points) wraps += point <= e;
  return index.entries[e] + (wraps << 32);
}

bool locate_block(const ChunkIndex& index, uint64_t block, BlockLocation& location) {
  uint64_t e = block;
  uint32_t slot = 0;
  if (index.block_unit == LARGE_BLOCK_UNIT) {
    e = block / BLOCKS_PER_LARGE_CHUNK;
    slot = uint32_t(block % BLOCKS_PER_LARGE_CHUNK);
  } else if (index.block_unit != SMALL_BLOCK_UNIT) {
    return false;
  }
  if (e >= chunk_count(index)) return false;
  // The length is the 32-bit difference, right across a wrap point; a decreasing pair of
  // entries that is not a real wrap yields a huge length and is refused here.
  const uint32_t length = index.entries[e + 1] - index.entries[e];
  if (length > READ_BUFFER_SIZE) return false;
  if (index.block_unit == LARGE_BLOCK_UNIT && length < CHUNK_DIRECTORY_BYTES) return false;
  location.chunk_offset = chunk_offset(index, e);
  location.chunk_length = length;
  location.slot = slot;
  return true;
}

// ---------------------------------------------------------------------------------------
// Data file

FILE* open_data_file(const char* path) {
  FileKind kind;
  return open_regular_file(path, kind);
}

void close_data_file(FILE* file) {
  if (file) std::fclose(file);
}

bool read_chunk(FILE* file, uint64_t offset, uint32_t length, uint8_t* buffer) {
  static_assert(sizeof(off_t) == 8, "data files beyond 4 GB need 64-bit file offsets");
  if (!file || offset > uint64_t(INT64_MAX)) return false;
  if (fseeko(file, off_t(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, length, file) == length;
}

// ---------------------------------------------------------------------------------------
// Block decompression

std::unique_ptr<DecodeWorkspace> make_decode_workspace() {
  return std::make_unique<DecodeWorkspace>();
}

int huffman_decode(const uint8_t* section, size_t length, uint8_t* out, size_t capacity,
                   DecodeWorkspace& workspace) {
  // Header: S (4 bytes), K (1 byte), 2 unused bytes, then K pairs (symbol, code length).
  if (length < 7) return DECODE_FAILED;
  const uint32_t symbol_count = load_u32(section);
  const int entries = section[4];
  const size_t words_start = 7 + 2 * size_t(entries);
  if (length < words_start || symbol_count > capacity || symbol_count > uint32_t(INT32_MAX))
    return DECODE_FAILED;

  // The code words follow the table, one per entry, packed without gaps.
  std::memset(workspace.lookup[0], 0, sizeof workspace.lookup[0]);
  int tables_used = 1;
  FieldReader words{section + words_start, 8 * (length - words_start)};
  for (int i = 0; i < entries; ++i) {
    const uint8_t symbol = section[7 + 2 * i];
    const int code_length = section[8 + 2 * i];
    uint32_t code;
    if (code_length < 1 || code_length > MAX_CODE_LENGTH) return DECODE_FAILED;
    if (!words.read(code_length, code)) return DECODE_FAILED;
    if (!insert_code(workspace, tables_used, code, code_length, symbol)) return DECODE_FAILED;
  }

  // The coded symbols start at the next byte boundary.  The bit buffer holds `have` valid
  // bits; past the end of the section it is padded with zeros, and a code word that would
  // need those padding bits means the section was cut short.
  const uint8_t* p = section + words_start + (words.bit_position + 7) / 8;
  const uint8_t* const end = section + length;
  const uint32_t(*lookup)[256] = workspace.lookup;
  uint64_t bits = 0;
  int have = 0;
  for (uint32_t i = 0; i < symbol_count; ++i) {
    if (have < MAX_CODE_LENGTH) {
      if (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word << have;
        p += (63 - have) >> 3;
        have |= 56;
      } else {
        while (have <= 56 && p < end) {
          bits |= uint64_t(*p++) << have;
          have += 8;
        }
      }
    }
    uint32_t entry = lookup[0][bits & 0xFF];
    if (!(entry >> SYMBOL_FLAG_SHIFT)) {
      if (entry == 0) return DECODE_FAILED;
      entry = lookup[entry][bits >> 8 & 0xFF];
      if (!(entry >> SYMBOL_FLAG_SHIFT)) {
        if (entry == 0) return DECODE_FAILED;
        entry = lookup[entry][bits >> 16 & 0xFF];
        if (!(entry >> SYMBOL_FLAG_SHIFT)) return DECODE_FAILED;
      }
    }
    const int code_length = int(entry >> SYMBOL_FLAG_SHIFT);
    if (code_length > have) return DECODE_FAILED;
    out[i] = uint8_t(entry);
    bits >>= code_length;
    have -= code_length;
  }
  return int(symbol_count);
}

int mtf_run_decode(const uint8_t* symbols, size_t count, uint8_t* out, size_t capacity) {
  if (count == 0) return DECODE_FAILED;
  const size_t list_size = symbols[0];
  if (count < 1 + list_size) return DECODE_FAILED;
  uint8_t list[256];
  std::memcpy(list, symbols + 1, list_size);

  // `pending` copies of the front symbol are still to be written; run digits add to it,
  // a list position first writes them and then starts a new run of one.
  size_t written = 0;
  uint64_t pending = 0;
  int digit = 0;
  for (size_t i = 1 + list_size; i < count; ++i) {
    const uint8_t x = symbols[i];
    if (x == MTF_RUN_LOW || x == MTF_RUN_HIGH) {
      if (digit > 20) return DECODE_FAILED;  // the run is already far beyond any block
      pending += uint64_t(x - MTF_RUN_LOW + 1) << digit++;
      if (pending > capacity) return DECODE_FAILED;
      continue;
    }
    if (x >= list_size || pending > capacity - written) return DECODE_FAILED;
    fill_run(out + written, list[0], pending, capacity - written);
    written += pending;
    // Positions are mostly small, so a plain loop beats a call to memmove.
    const uint8_t chosen = list[x];
    for (uint8_t j = x; j > 0; --j) list[j] = list[j - 1];
    list[0] = chosen;
    pending = 1;
    digit = 0;
  }
  if (pending > capacity - written || (pending && list_size == 0)) return DECODE_FAILED;
  std::memset(out + written, list[0], pending);
  return int(written + pending);
}

bool inverse_bwt(const uint8_t* in, size_t length, uint8_t* out, uint32_t primary,
                 uint32_t* links) {
  if (length == 0) return true;
  if (primary >= length || length > (size_t(1) << 24)) return false;
  // start[c] = number of bytes smaller than c: where value c begins in the sorted column.
  uint32_t start[256] = {};
  for (size_t i = 0; i < length; ++i) ++start[in[i]];
  uint32_t sum = 0;
  for (uint32_t& s : start) {
    const uint32_t n = s;
    s = sum;
    sum += n;
  }
  // links[j] holds the successor row in its upper bits and the sorted column's byte in the
  // low byte, so that the walk below touches one word per output byte.
  for (size_t i = 0; i < length; ++i) links[start[in[i]]++] = uint32_t(i) << 8 | in[i];
  uint32_t row = primary;
  for (size_t k = 0; k < length; ++k) {
    const uint32_t link = links[row];
    out[k] = uint8_t(link);
    row = link >> 8;
  }
  return true;
}

int byte_run_decode(const uint8_t* in, size_t length, uint8_t* out, size_t capacity) {
  size_t written = 0;
  uint64_t count = 1;
  int digit = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t x = in[i];
    if (x == BYTE_RUN_LOW || x == BYTE_RUN_HIGH) {
      // Digits after the last literal are ignored, so an over-long run fails only when its
      // byte arrives; the count saturates above the capacity until then.
      if (count <= capacity) count += uint64_t(x - BYTE_RUN_LOW + 1) << digit;
      digit = std::min(digit + 1, 40);
      continue;
    }
    if (count > capacity - written) return DECODE_FAILED;
    fill_run(out + written, x, count, capacity - written);
    written += count;
    count = 1;
    digit = 0;
  }
  return int(written);  // digits after the last literal repeat nothing
}

int decompress_block(uint8_t* out, const uint8_t* block, size_t length,
                     DecodeWorkspace& workspace) {
  if (length < 4) return DECODE_FAILED;
  const uint32_t primary = load_u32(block);
  const int symbols =
      huffman_decode(block + 4, length - 4, workspace.symbols, BLOCK_SIZE, workspace);
  if (symbols == DECODE_FAILED) return DECODE_FAILED;
  const int transformed = mtf_run_decode(workspace.symbols, size_t(symbols), out, BLOCK_SIZE);
  if (transformed == DECODE_FAILED) return DECODE_FAILED;
  if (!inverse_bwt(out, size_t(transformed), workspace.transformed, primary, workspace.links))
    return DECODE_FAILED;
  return byte_run_decode(workspace.transformed, size_t(transformed), out, BLOCK_SIZE);
}

bool chunk_block_bytes(const uint8_t* chunk, uint32_t chunk_length, uint32_t block_unit,
                       uint32_t slot, uint32_t& offset, uint32_t& length) {
  if (block_unit == SMALL_BLOCK_UNIT) {
    offset = 0;
    length = chunk_length;
    return slot == 0;
  }
  if (block_unit != LARGE_BLOCK_UNIT || slot >= BLOCKS_PER_LARGE_CHUNK ||
      chunk_length < CHUNK_DIRECTORY_BYTES)
    return false;
  offset = load_u32(chunk + 8 * slot);
  if (offset < CHUNK_DIRECTORY_BYTES || offset >= chunk_length) return false;
  // The writer puts the blocks one after another; slots of a short last chunk hold 0.
  uint32_t end = chunk_length;
  if (slot + 1 < BLOCKS_PER_LARGE_CHUNK) {
    const uint32_t next = load_u32(chunk + 8 * (slot + 1));
    if (next > offset && next < chunk_length) end = next;
  }
  length = end - offset;
  return true;
}

int decode_chunk_block(const uint8_t* chunk, uint32_t chunk_length, uint32_t block_unit,
                       uint32_t slot, uint8_t* out, DecodeWorkspace& workspace) {
  uint32_t offset = 0, length = 0;
  const int decoded = chunk_block_bytes(chunk, chunk_length, block_unit, slot, offset, length)
                          ? decompress_block(out, chunk + offset, length, workspace)
                          : DECODE_FAILED;
  // Whatever is not decoded reads as "no information".
  const size_t valid = decoded == DECODE_FAILED ? 0 : size_t(decoded);
  std::memset(out + valid, 0, BLOCK_SIZE - valid);
  return decoded;
}

namespace {

// Reads the chunk that holds the block into the read buffer.
bool read_block_chunk(FILE* data_file, const ChunkIndex& index, uint64_t block,
                      uint8_t* read_buffer, BlockLocation& location) {
  return locate_block(index, block, location) &&
         read_chunk(data_file, location.chunk_offset, location.chunk_length, read_buffer);
}

}  // namespace

int load_block(FILE* data_file, const ChunkIndex& index, uint64_t block, uint8_t* read_buffer,
               uint8_t* out, DecodeWorkspace& workspace) {
  BlockLocation location;
  if (!read_block_chunk(data_file, index, block, read_buffer, location)) {
    std::memset(out, 0, BLOCK_SIZE);
    return DECODE_FAILED;
  }
  return decode_chunk_block(read_buffer, location.chunk_length, index.block_unit, location.slot,
                            out, workspace);
}

bool compute_block_crcs(FILE* data_file, const ChunkIndex& index, uint64_t blocks, uint8_t* read_buffer,
                        std::vector<uint32_t>& crcs) {
  crcs.clear();
  BlockLocation location;
  for (uint64_t block = 0; block < blocks; ++block) {
    // A large-unit chunk is read once for its sixteen blocks.
    if (index.block_unit != LARGE_BLOCK_UNIT || block % BLOCKS_PER_LARGE_CHUNK == 0) {
      if (!read_block_chunk(data_file, index, block, read_buffer, location)) return false;
    } else if (!locate_block(index, block, location)) {
      return false;
    }
    uint32_t offset = 0, length = 0;
    if (!chunk_block_bytes(read_buffer, location.chunk_length, index.block_unit, location.slot, offset, length))
      return false;
    crcs.push_back(crc32(read_buffer + offset, length));
  }
  return true;
}

BlockStatus load_checked_block(FILE* data_file, const ChunkIndex& index, uint64_t block,
                               uint32_t expected_length, const uint32_t* expected_crc,
                               uint8_t* read_buffer, uint8_t* out, DecodeWorkspace& workspace) {
  BlockLocation location;
  BlockStatus status = BlockStatus::NOT_READ;
  if (read_block_chunk(data_file, index, block, read_buffer, location)) {
    uint32_t offset = 0, length = 0;
    const bool placed = chunk_block_bytes(read_buffer, location.chunk_length, index.block_unit,
                                          location.slot, offset, length);
    if (expected_crc && (!placed || crc32(read_buffer + offset, length) != *expected_crc))
      status = BlockStatus::CHECK_FAILED;
    else
      status = decode_chunk_block(read_buffer, location.chunk_length, index.block_unit, location.slot, out,
                                  workspace) == int(expected_length) &&
                       *std::max_element(out, out + expected_length) <= MAX_POSITION_BYTE
                   ? BlockStatus::OK
                   : BlockStatus::NOT_DECODED;
  }
  if (status != BlockStatus::OK) std::memset(out, 0, BLOCK_SIZE);
  return status;
}

}  // namespace tablebase
