// nnue/network_file.cpp: the network file's header, payload and checksum.
#include "nnue/network_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace nnue {

namespace {

// Built at compile time: entry i is what eight shift steps make of the byte i, so that crc32 needs
// one lookup per byte. For i = 128, seven shifts bring the set bit down to 1 and the eighth turns
// it into 0xEDB88320.
constexpr std::array<uint32_t, 256> CRC_TABLE = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

// Least significant byte first on every machine: the bytes 2C 01 00 00 give 300. Each byte is
// widened before its shift, so a top byte of 0x80 or more does not run into the sign bit of an
// int.
uint32_t read_u32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
uint64_t read_u64(const uint8_t* at) { return read_u32(at) | uint64_t(read_u32(at + 4)) << 32; }
// The two bytes are joined unsigned and then reinterpreted as signed: FE FF gives 0xFFFE, which is
// -2.
int16_t read_i16(const uint8_t* at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Low half first, the order read_u64 expects.
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  put_u32(out, uint32_t(v));
  put_u32(out, uint32_t(v >> 32));
}
// The cast to uint16_t makes the shift of a negative value a plain bit shift: -2 is written as FE
// FF.
void put_i16s(std::vector<uint8_t>& out, const int16_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out.push_back(uint8_t(uint16_t(values[i])));
    out.push_back(uint8_t(uint16_t(values[i]) >> 8));
  }
}

// The header fields after the version that name the architecture, in file order.
struct ArchitectureField {
  const char* name;
  int offset;
  uint32_t expected;
};
// Used in both directions: file_refusal reads each field at its offset, while encode_network
// writes the expected values one after another and ignores the offsets. The entries must therefore
// stay in file order, four bytes apart and starting at 12, right after the version.
constexpr ArchitectureField ARCHITECTURE_FIELDS[] = {
    {"inputs", 12, uint32_t(INPUTS)},
    {"hidden size", 16, uint32_t(HIDDEN)},
    {"activation", 20, uint32_t(ACTIVATION)},
    {"QA", 24, uint32_t(QA)},
    {"QB", 28, uint32_t(QB)},
    {"output scale", 32, uint32_t(OUTPUT_SCALE)},
};
// The last architecture field ends at 36. The length takes eight bytes, which puts the checksum at
// 44.
constexpr int PAYLOAD_LENGTH_OFFSET = 36;
constexpr int CHECKSUM_OFFSET = 44;
constexpr uint64_t FILE_BYTES = FILE_HEADER_BYTES + PAYLOAD_BYTES;

std::string count_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The file's refusal, or "" when it holds this engine's network undamaged.  file holds the
// first bytes of a file of file_size bytes: all of them, or (for a file longer than any
// network) at least the header.
std::string file_refusal(std::span<const uint8_t> file, uint64_t file_size) {
  // This comes first because the header reads below do not check the length themselves.
  if (file_size < uint64_t(FILE_HEADER_BYTES))
    return "truncated: " + count_text(file_size) + ", shorter than the " +
           std::to_string(FILE_HEADER_BYTES) + "-byte header";
  if (std::memcmp(file.data(), FILE_MAGIC, sizeof FILE_MAGIC) != 0) return "not a network file (wrong magic)";
  const uint32_t version = read_u32(file.data() + 8);
  if (version != FILE_VERSION)
    return "format version " + std::to_string(version) + ", this engine reads version " +
           std::to_string(FILE_VERSION);
  for (const ArchitectureField& field : ARCHITECTURE_FIELDS) {
    const uint32_t value = read_u32(file.data() + field.offset);
    if (value != field.expected)
      return std::string("another architecture: ") + field.name + " " + std::to_string(value) +
             ", this engine's is " + std::to_string(field.expected);
  }
  // Compared before the file's size, so that a file made for another payload is reported as
  // another architecture and not as truncated.
  const uint64_t payload = read_u64(file.data() + PAYLOAD_LENGTH_OFFSET);
  if (payload != PAYLOAD_BYTES)
    return "another architecture: payload length " + std::to_string(payload) + ", this engine's is " +
           std::to_string(PAYLOAD_BYTES);
  if (file_size < FILE_BYTES)
    return "truncated: " + count_text(file_size) + ", the network has " + count_text(FILE_BYTES);
  // Past this line file_size is exactly FILE_BYTES. The checksum below needs that, since for a
  // longer file the span may hold only its beginning.
  if (file_size > FILE_BYTES)
    return "too long: " + count_text(file_size) + ", the network has " + count_text(FILE_BYTES);
  const uint32_t stored = read_u32(file.data() + CHECKSUM_OFFSET);
  const uint32_t computed = crc32(file.subspan(FILE_HEADER_BYTES));
  if (stored != computed) {
    char text[96];
    std::snprintf(text, sizeof text, "checksum mismatch: the payload's CRC-32 is %08x, the header says %08x",
                  unsigned(computed), unsigned(stored));
    return text;
  }
  return "";
}

// Reads the values in the order encode_network writes them: feature rows, hidden biases, output
// weights, output bias. It has no end check of its own, so the size must have passed file_refusal
// first.
void decode_payload(const uint8_t* at, Network& net) {
  for (int f = 0; f < INPUTS; ++f)
    for (int j = 0; j < HIDDEN; ++j, at += 2) net.ft_weight[f][j] = read_i16(at);
  for (int j = 0; j < HIDDEN; ++j, at += 2) net.ft_bias[j] = read_i16(at);
  for (int j = 0; j < 2 * HIDDEN; ++j, at += 2) net.out_weight[j] = read_i16(at);
  net.out_bias = int32_t(read_u32(at));
}

}  // namespace

// The inversion on entry undoes the one on return, which is what lets a sum continue: crc32(b,
// crc32(a)) equals the checksum of a followed by b. Empty input returns crc unchanged.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  for (const uint8_t b : bytes) crc = CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool read_network(std::span<const uint8_t> file, Network& net, std::string& why) {
  why = file_refusal(file, file.size());
  if (!why.empty()) return false;
  // Decoded into a separate network on the heap, so that a refusal for the weights leaves the
  // caller's net untouched.
  auto decoded = std::make_unique<Network>();
  decode_payload(file.data() + FILE_HEADER_BYTES, *decoded);
  std::string bound;
  // A matching checksum shows only that the bytes are as they were written, not that the weights
  // keep their bounds.
  if (!weights_within_bounds(*decoded, bound)) {
    why = "weights beyond the integer arithmetic's bounds: " + bound;
    return false;
  }
  net = *decoded;
  return true;
}

bool read_network_file(const std::string& path, Network& net, std::string& why) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    why = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  // A longer file than any network is judged by its size and header alone, unread.
  uint64_t size = 0;
  // Room for one exact network file, which caps the memory used however large the file is.
  std::vector<uint8_t> bytes(FILE_BYTES);
  size_t got = 0;
  bool failed = std::fseek(in, 0, SEEK_END) != 0;
  if (!failed) {
    const long end = std::ftell(in);
    failed = end < 0 || std::fseek(in, 0, SEEK_SET) != 0;
    size = failed ? 0 : uint64_t(end);
  }
  if (!failed) {
    got = std::fread(bytes.data(), 1, std::min<uint64_t>(size, FILE_BYTES), in);
    // Fewer bytes than the measured size count as a failure too, as when the file shrinks between
    // measuring and reading.
    failed = std::ferror(in) || got != std::min<uint64_t>(size, FILE_BYTES);
  }
  // Saved before fclose, which may overwrite errno.
  const int error = errno;
  std::fclose(in);
  if (failed) {
    why = std::string("cannot read the file: ") + (error ? std::strerror(error) : "it changed while read");
    return false;
  }
  bytes.resize(got);
  // The real size goes along with the shortened bytes. A wrong header is named first, and
  // otherwise the size check refuses, so why is never empty here.
  if (size > FILE_BYTES) {
    why = file_refusal(bytes, size);
    return false;
  }
  return read_network(bytes, net, why);
}

bool encode_network(const Network& net, std::vector<uint8_t>& bytes, std::string& why) {
  bytes.clear();
  std::string bound;
  if (!weights_within_bounds(net, bound)) {
    why = "weights beyond the integer arithmetic's bounds: " + bound;
    return false;
  }
  // The payload is built before the header because the header carries its checksum.
  std::vector<uint8_t> payload;
  payload.reserve(PAYLOAD_BYTES);
  put_i16s(payload, &net.ft_weight[0][0], size_t(INPUTS) * HIDDEN);
  put_i16s(payload, net.ft_bias, HIDDEN);
  put_i16s(payload, net.out_weight, 2 * HIDDEN);
  put_u32(payload, uint32_t(net.out_bias));

  bytes.reserve(FILE_BYTES);
  // The order of these appends sets the offsets file_refusal reads: version at 8, architecture
  // fields from 12, payload length at 36, checksum at 44.
  bytes.insert(bytes.end(), FILE_MAGIC, FILE_MAGIC + sizeof FILE_MAGIC);
  put_u32(bytes, FILE_VERSION);
  for (const ArchitectureField& field : ARCHITECTURE_FIELDS) put_u32(bytes, field.expected);
  put_u64(bytes, PAYLOAD_BYTES);
  put_u32(bytes, crc32(payload));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return true;
}

bool write_network(const Network& net, const std::string& path, std::string& why) {
  std::vector<uint8_t> bytes;
  // Encoding comes before the file is opened, since opening with "wb" would already empty an
  // existing file.
  if (!encode_network(net, bytes, why)) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    why = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const int error = errno;
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here after a
  // successful fwrite. The message takes errno from whichever of the two calls failed first.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    why = std::string("cannot write the file: ") + std::strerror(written ? errno : error);
    return false;
  }
  return true;
}

}  // namespace nnue
