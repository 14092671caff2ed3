#include "tablebase/triplebase.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "io/output.h"
#include "tablebase/directory_scan.h"

namespace tablebase {

std::atomic<bool> triplebases_loaded{false};
std::atomic<bool> triplebase_eval_allowed{true};
uint32_t triplebase_lookup[LOOKUP_SIZE];
std::vector<TripleBaseRecord> triplebase_records;

namespace {

constexpr const char* FILE_PREFIX = "TRIPLE.";
constexpr const char* LOWER_FILE_PREFIX = "triple.";
constexpr size_t HEADER_SIZE = 16;

// Totals over the loaded set, for the summary line.
struct Totals {
  uint64_t data = 0, index_room = 0, blocks = 0;
} totals;

uint32_t load_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool is_value(uint8_t v) { return v >= 1 && v <= 3; }

// Reads the header of a file of `file_size` bytes into the record: values, state map, sizes.
// Returns "" when it fits the record's table, else what is wrong.  After it, `r.block_count`
// blocks of `r.block_size` bytes and their index are still to be read.
std::string parse_header(const uint8_t* bytes, uint64_t file_size, TripleBaseRecord& r) {
  if (file_size < 2 || !is_value(bytes[0])) return "is not a TripleBase file";
  r.values[1] = bytes[0];
  if (bytes[1] == 0) {
    r.one_value = true;
    return file_size > HEADER_SIZE ? "is too long for a one-value table" : "";
  }
  if (file_size < HEADER_SIZE) return "is truncated";
  r.values[2] = bytes[1];
  r.values[3] = bytes[2];
  for (int s = 1; s <= 3; ++s) {
    if (!is_value(r.values[s]) || r.state_of_value[r.values[s]]) return "is not a TripleBase file";
    r.state_of_value[r.values[s]] = uint8_t(s);  // a bijection
  }
  r.data_size = load_u32(&bytes[4]);
  r.positions = load_u32(&bytes[8]);
  r.block_size = uint16_t(bytes[12] | bytes[13] << 8);
  if (r.positions != r.shape.size || r.positions > 0x3FFFFFFF)
    return "does not hold the positions of its name";
  if (r.block_size == 0 || r.data_size / r.block_size == 0) return "has no blocks";
  r.block_count = r.data_size / r.block_size;
  // Every block starts at another position, so no table has more blocks than positions; the
  // file holds the header, the index and the blocks, and at most the rest of the data size.
  if (r.block_count > r.positions) return "has more blocks than positions";
  const uint64_t index_end = HEADER_SIZE + 4 * uint64_t(r.block_count);
  if (file_size < index_end + uint64_t(r.block_count) * r.block_size) return "is truncated";
  if (file_size > index_end + r.data_size) return "is longer than its header says";
  return "";
}

// Checks the block index (blocks start at 0 and in increasing order inside the table, each
// with a stored state) and fills the record's index with its search room.
bool parse_index(const uint8_t* bytes, TripleBaseRecord& r) {
  const int log2_blocks = std::bit_width(r.block_count) - 1;
  const uint32_t room = r.block_count == 1 ? 2 : uint32_t(1) << (log2_blocks + 1);
  r.index.assign(room, r.positions * 4);
  for (uint32_t b = 0; b < r.block_count; ++b) {
    const uint32_t entry = load_u32(bytes + 4 * size_t(b));
    if (!r.state_of_value[entry & 3] || (entry >> 2) >= r.positions) return false;
    if (b == 0 ? (entry >> 2) != 0 : (entry >> 2) <= (r.index[b - 1] >> 2)) return false;
    r.index[b] = entry;
  }
  r.search_depth = log2_blocks - 1;
  return true;
}

// Reads the file into the record; "" when it loaded, else what is wrong with it.  Nothing
// beyond the header is read before the file's size is known to fit it.
std::string read_triplebase(FILE* file, TripleBaseRecord& r) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return "cannot be read";
  const uint64_t file_size = uint64_t(info.st_size);
  uint8_t header[HEADER_SIZE] = {};
  const size_t header_bytes = size_t(std::min<uint64_t>(file_size, HEADER_SIZE));
  if (std::fread(header, 1, header_bytes, file) != header_bytes) return "cannot be read";
  const std::string problem = parse_header(header, file_size, r);
  if (!problem.empty() || r.one_value) return problem;
  std::vector<uint8_t> index(4 * size_t(r.block_count));
  r.data.resize(size_t(r.block_count) * r.block_size);
  if (std::fread(index.data(), 1, index.size(), file) != index.size() ||
      std::fread(r.data.data(), 1, r.data.size(), file) != r.data.size())
    return "cannot be read";
  return parse_index(index.data(), r) ? "" : "has a damaged block index";
}

}  // namespace

bool triplebase_name_to_internal(const std::string& name, char internal[INTERNAL_NAME_SIZE]) {
  std::memset(internal, 0, INTERNAL_NAME_SIZE);
  if (name.empty()) return false;
  if (name[0] != 'K' && name[0] != 'k') {
    if (name.size() > INTERNAL_NAME_SIZE) return false;
    std::memcpy(internal, name.data(), name.size());
    return true;
  }
  if (name.size() % 2 == 0 || name.size() > 1 + 2 * INTERNAL_NAME_SIZE) return false;
  for (size_t i = 1, slot = 0; i < name.size(); i += 2, ++slot) {
    const char colour = name[i];
    const char piece = char(std::tolower(static_cast<unsigned char>(name[i + 1])));
    if (!std::strchr("pnbrq", piece)) return false;
    if (colour == 'w') internal[slot] = char(std::toupper(static_cast<unsigned char>(piece)));
    else if (colour == 'b') internal[slot] = piece;
    else return false;
  }
  return true;
}

void init_triplebases() {
  std::fill(std::begin(triplebase_lookup), std::end(triplebase_lookup), LOOKUP_EMPTY);
  triplebase_records.clear();
  triplebase_records.reserve(MAX_TRIPLEBASES);
  totals = Totals{};
}

bool load_triplebase_file(const std::string& name, const std::string& directory) {
  const std::string path = path_ignoring_case(directory, FILE_PREFIX + name);
  if (int(triplebase_records.size()) >= MAX_TRIPLEBASES) return false;  // the set is full
  char internal[INTERNAL_NAME_SIZE];
  uint8_t codes[MAX_SLOTS];
  TripleBaseRecord r;
  std::string problem;
  FILE* file = nullptr;
  if (!triplebase_name_to_internal(name, internal) || !internal_name_to_slot_codes(internal, codes)) {
    problem = "is not named after a material";
  } else if (FileKind kind; !(file = open_regular_file(path, kind))) {
    problem = kind == FileKind::MISSING ? "cannot be opened" : file_kind_problem(kind);
  } else {
    r.shape = make_triplebase_shape(codes);
    problem = read_triplebase(file, r);
  }
  if (file) std::fclose(file);
  if (!problem.empty()) {
    io::uci_print("info string TripleBase %s not loaded: %s %s\n", name.c_str(), path.c_str(), problem.c_str());
    return false;
  }
  std::memcpy(r.name, internal, INTERNAL_NAME_SIZE);
  const int number = int(triplebase_records.size());
  enter_lookup_entries(triplebase_lookup, r.shape.codes, number, false);
  totals.data += r.data_size;
  totals.index_room += r.index.size();
  totals.blocks += r.block_count;
  triplebase_records.push_back(std::move(r));
  return true;
}

void load_triplebases(const std::string& directory) {
  init_triplebases();
  // An empty value (a front end sends one at every start) means no tablebases, not the
  // file system's root.
  if (directory.empty()) {
    triplebases_loaded = false;
    io::uci_print("info string No TripleBase directory: no LurraTripleBases loaded\n");
    return;
  }
  triplebases_loaded = true;
  for (const char* sub : {"", "/2", "/3", "/4", "/5", "/Z"})
    scan_tablebase_directory(directory + sub, FILE_PREFIX, LOWER_FILE_PREFIX,
                             [&](const std::string& rest) { load_triplebase_file(rest, directory + sub); });
  const uint64_t count = triplebase_records.size();
  const uint64_t mb = count / 256 + (totals.data + 4 * totals.index_room) / (1 << 20) + 1;
  io::uci_print("info string %d LurraTripleBases (%dmb): %lld data %lld+%lld indici\n", int(count),
                int(mb), (long long)totals.data, (long long)totals.index_room,
                (long long)totals.blocks);
}

bool triplebase_index(const ProbeRecord& r, int& table, uint64_t& number) {
  ArrangedProbe a;
  if (!arrange_probe(triplebase_lookup, r, a)) return false;
  if (a.table >= int(triplebase_records.size())) return false;
  const TripleBaseRecord& record = triplebase_records[a.table];
  table = a.table;
  if (record.one_value) {
    number = 0;
    return true;
  }
  if (!triplebase_position_number(record.shape, a.squares, a.stm_king, a.other_king,
                                  a.black_to_move, number))
    return false;
  return number < record.positions;
}

int triplebase_block_value(const TripleBaseRecord& record, uint64_t position) {
  if (record.one_value) return record.values[1];
  // The last block whose first position is not above the position; the room past the blocks
  // holds keys above every position, so the search needs no bound test.
  const uint32_t key = uint32_t(position + 1) * 4;
  size_t b = 0;
  for (size_t step = record.index.size() / 2; step; step /= 2)
    if (record.index[b + step] < key) b += step;
  int64_t n = int64_t(position) - int64_t(record.index[b] >> 2);
  int state = record.state_of_value[record.index[b] & 3];

  const uint8_t* p = record.data.data() + size_t(b) * record.block_size;
  const uint8_t* end = p + record.block_size;
  while (p < end) {
    const uint8_t code = *p++;
    int64_t length = code & 31;
    int shift = 5;
    for (uint8_t more = code & 0x80; more && p < end; shift += 7) {
      const uint8_t extension = *p++;
      length += int64_t(extension & 0x7F) << shift;
      more = extension & 0x80;
      if (shift > 40) return record.values[state];  // no table is that long: a damaged block
    }
    // From state s the other two states in ascending order; bit 6 takes the larger.
    const int smaller = state == 1 ? 2 : 1, larger = state == 3 ? 2 : 3;
    const int chosen = (code & 0x40) ? larger : smaller;
    if (code & 0x20) {
      if (n == 0) return record.values[chosen];
      n -= 1;
    } else {
      state = chosen;
    }
    n -= length;
    if (n < 0) return record.values[state];
  }
  return record.values[state];
}

}  // namespace tablebase
