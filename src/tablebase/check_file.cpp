/*
 * Computes CRC-32s and converts the checks of a TotalBase to check-file bytes and back. Writing
 * lays the fields into one buffer, closes it with the CRC of everything before, and puts it into
 * the file in one call. Reading fetches the whole file under a size limit, tests its length and
 * closing CRC, and replaces the caller's struct only after every test has passed.
 */
#include "tablebase/check_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tablebase/directory_scan.h"

namespace tablebase {

namespace {

// The bytes before the block CRCs, in the current and in the earlier format.
constexpr size_t HEADER_BYTES = 40;
// The current header less the ending and the positions: 40 - 8 - 8 = 24. Both headers end with the
// block count, so parse_checks finds it at header - 4.
constexpr size_t UNNAMED_HEADER_BYTES = 24;
// A six-man table has some 2^33 positions, 2^17 blocks: room for far more.
constexpr uint64_t MAX_BLOCKS = uint64_t(1) << 26;

// Eight tables of 256 entries: table k gives the CRC of a byte followed by k zero bytes, so
// that eight bytes are folded in with eight lookups and no dependency between them.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    // One step per bit, lowest first; a set bit that drops out folds in the polynomial. For b =
    // 0x80 seven steps only shift, and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][b] = c;
  }
  for (uint32_t b = 0; b < 256; ++b)
    for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr CrcTables CRC_TABLES = make_crc_tables();

uint32_t load_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t load_u64(const uint8_t* p) { return load_u32(p) | uint64_t(load_u32(p + 4)) << 32; }

// The ending field: letters, then zero bytes only, at least one letter.
bool read_ending(const uint8_t* field, std::string& ending) {
  size_t length = 0;
  while (length < CHECK_ENDING_BYTES && field[length]) ++length;
  for (size_t i = 0; i < CHECK_ENDING_BYTES; ++i) {
    const bool letter = field[i] >= 'A' && field[i] <= 'Z';
    if (i < length ? !letter : field[i] != 0) return false;
  }
  ending.assign(reinterpret_cast<const char*>(field), length);
  return length > 0;
}

void store(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> 8 * i));
}

}  // namespace

uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc) {
  const auto& t = CRC_TABLES;
  // Undoes the final inversion of an earlier call, which is what lets a CRC be continued; a fresh
  // 0 becomes all ones.
  crc = ~crc;
  for (; length >= 8; bytes += 8, length -= 8) {
    // The running CRC overlaps only the first four bytes. The first byte has seven more behind it,
    // hence table 7; the eighth has none, hence table 0.
    const uint32_t low = crc ^ load_u32(bytes), high = load_u32(bytes + 4);
    crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
  }
  while (length--) crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> serialize_checks(const TotalBaseChecks& checks) {
  std::vector<uint8_t> out(CHECK_MAGIC, CHECK_MAGIC + 4);
  store(out, CHECK_FORMAT, 4);
  store(out, checks.data_size, 8);
  store(out, checks.index_crc, 4);
  for (size_t i = 0; i < CHECK_ENDING_BYTES; ++i)
    out.push_back(i < checks.ending.size() ? uint8_t(checks.ending[i]) : 0);
  store(out, checks.positions, 8);
  store(out, checks.block_crcs.size(), 4);
  for (uint32_t crc : checks.block_crcs) store(out, crc, 4);
  store(out, crc32(out.data(), out.size()), 4);
  return out;
}

bool parse_checks(const uint8_t* bytes, size_t size, TotalBaseChecks& checks) {
  // 28 bytes is the least either format can have; testing it first keeps the reads of the magic
  // and the format in bounds.
  if (size < UNNAMED_HEADER_BYTES + 4 || !std::equal(CHECK_MAGIC, CHECK_MAGIC + 4, bytes)) return false;
  const uint32_t format = load_u32(bytes + 4);
  if (format != CHECK_FORMAT && format != UNNAMED_CHECK_FORMAT) return false;
  const size_t header = format == CHECK_FORMAT ? HEADER_BYTES : UNNAMED_HEADER_BYTES;
  if (size < header + 4) return false;
  const uint64_t blocks = load_u32(bytes + header - 4);
  // Computed in 64 bits, so no count can wrap round to a matching size, and the resize below is
  // bounded by bytes really present. Format 2 with three blocks needs 40 + 12 + 4 = 56 bytes.
  if (size != header + 4 * blocks + 4) return false;
  if (crc32(bytes, size - 4) != load_u32(bytes + size - 4)) return false;
  TotalBaseChecks parsed;
  parsed.data_size = load_u64(bytes + 8);
  parsed.index_crc = load_u32(bytes + 16);
  if (format == CHECK_FORMAT) {
    if (!read_ending(bytes + 20, parsed.ending)) return false;
    parsed.positions = load_u64(bytes + 28);
  }
  parsed.block_crcs.resize(blocks);
  for (uint64_t b = 0; b < blocks; ++b) parsed.block_crcs[b] = load_u32(bytes + header + 4 * b);
  checks = std::move(parsed);
  return true;
}

CheckFileStatus read_check_file(const std::string& path, TotalBaseChecks& checks) {
  std::vector<uint8_t> bytes;
  const FileRead read = read_file_at_most(path, HEADER_BYTES + 4 * MAX_BLOCKS + 4, bytes);
  switch (read) {
    case FileRead::MISSING: return CheckFileStatus::MISSING;
    case FileRead::NOT_REGULAR: return CheckFileStatus::NOT_REGULAR;
    case FileRead::UNREADABLE:
    case FileRead::FAILED: return CheckFileStatus::UNREADABLE;
    case FileRead::TOO_LARGE: return CheckFileStatus::DAMAGED;
    case FileRead::OK: break;
  }
  return parse_checks(bytes.data(), bytes.size(), checks) ? CheckFileStatus::OK : CheckFileStatus::DAMAGED;
}

bool write_check_file(const std::string& path, const TotalBaseChecks& checks) {
  const std::vector<uint8_t> bytes = serialize_checks(checks);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may be written only at the close, so its result counts; it stands first so that
  // a short write still closes the file.
  return std::fclose(file) == 0 && written;
}

std::string totalbase_check_path(const std::string& directory, const std::string& file_name_form) {
  return directory + "/" + CHECK_FILE_PREFIX + file_name_form;
}

}  // namespace tablebase
