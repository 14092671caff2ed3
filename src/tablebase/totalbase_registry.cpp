#include "tablebase/totalbase_registry.h"

#include <cstring>

#include "io/output.h"
#include "tablebase/block_cache.h"
#include "tablebase/check_file.h"
#include "tablebase/directory_scan.h"

namespace tablebase {

std::vector<TotalBaseRecord> totalbase_registry;
uint32_t totalbase_lookup[LOOKUP_SIZE];
uint64_t totalbase_index_entries = 0;

namespace {

constexpr const char* INDEX_PREFIX = "iCOMP.";
constexpr const char* LOWER_INDEX_PREFIX = "icomp.";
constexpr const char* DATA_PREFIX = "COMP.";

// Rounds up, so a partly filled last block counts: BLOCK_SIZE + 1 positions need 2 blocks.
uint64_t block_count(const TableShape& shape) { return (shape.size + BLOCK_SIZE - 1) / BLOCK_SIZE; }

uint64_t chunks_needed(const TableShape& shape, uint32_t block_unit) {
  const uint64_t blocks = block_count(shape);
  return block_unit == LARGE_BLOCK_UNIT ? (blocks + BLOCKS_PER_LARGE_CHUNK - 1) / BLOCKS_PER_LARGE_CHUNK
                                        : blocks;
}

std::string with_sizes(const char* what, uint64_t has, uint64_t wanted) {
  return std::string(what) + " (" + std::to_string(has) + " bytes, " + std::to_string(wanted) +
         " expected)";
}

// What is wrong with a file that could not be read whole, as the end of a diagnostic line.
std::string read_problem(FileRead read, const char* otherwise) {
  switch (read) {
    case FileRead::MISSING: return " cannot be opened";
    case FileRead::NOT_REGULAR: return std::string(" ") + file_kind_problem(FileKind::NOT_REGULAR);
    case FileRead::UNREADABLE:
    case FileRead::FAILED: return std::string(" ") + file_kind_problem(FileKind::UNREADABLE);
    default: return otherwise;
  }
}

// How the check file was found, for the registration.
enum class CheckFound { CHECKED, NONE, UNNAMED };

// Reads and checks the files of the record's TotalBase in the directory, filling its chunk
// index, data path and block checks.  Returns "" when they can be used, else the path of the
// failing file and what is wrong with it.  `found` tells whether a check file was found, and
// whether it was one of the earlier format, which names no ending.
std::string check_files(TotalBaseRecord& r, const std::string& directory, CheckFound& found) {
  // The index: exactly one chunk entry more than the table's size needs.
  const std::string index_path = path_ignoring_case(directory, INDEX_PREFIX + r.file_name);
  std::vector<uint8_t> index_bytes;
  const FileRead read = read_file_at_most(index_path, 16 + 4 * (block_count(r.shape) + 1), index_bytes);
  if (read != FileRead::OK) return index_path + read_problem(read, " is not an index file");
  if (parse_chunk_index(index_bytes.data(), index_bytes.size(), r.chunk_index) != IndexStatus::OK)
    return index_path + " is not an index file";
  const uint64_t chunks = chunks_needed(r.shape, r.chunk_index.block_unit);
  if (chunk_count(r.chunk_index) != chunks || index_bytes.size() != 16 + 4 * (chunks + 1))
    return index_path + " does not index a table of " + r.file_name;

  r.data_path = path_ignoring_case(directory, DATA_PREFIX + r.file_name);
  uint64_t data_size = 0;
  const FileKind data_kind = file_kind(r.data_path, data_size);
  if (data_kind != FileKind::REGULAR) return r.data_path + " " + file_kind_problem(data_kind);
  if (data_size == 0) return r.data_path + " is empty";

  TotalBaseChecks checks;
  const std::string check_path = path_ignoring_case(directory, CHECK_FILE_PREFIX + r.file_name);
  switch (read_check_file(check_path, checks)) {
    case CheckFileStatus::DAMAGED: return check_path + " is damaged";
    case CheckFileStatus::NOT_REGULAR: return check_path + " " + file_kind_problem(FileKind::NOT_REGULAR);
    case CheckFileStatus::UNREADABLE: return check_path + " " + file_kind_problem(FileKind::UNREADABLE);
    case CheckFileStatus::MISSING: found = CheckFound::NONE; break;
    case CheckFileStatus::OK: found = checks.ending.empty() ? CheckFound::UNNAMED : CheckFound::CHECKED; break;
  }
  if (found == CheckFound::CHECKED) {
    // The files of another ending, under this ending's names.
    if (checks.ending != r.file_name) return check_path + " belongs to " + checks.ending;
    if (checks.positions != r.shape.size)
      return check_path + " belongs to a table of " + std::to_string(checks.positions) + " positions, not " +
             std::to_string(r.shape.size);
  }
  const bool unchecked = found == CheckFound::NONE;
  // Without a check file the index tells where the data end.
  const uint64_t expected = unchecked ? chunk_offset(r.chunk_index, chunks) : checks.data_size;
  if (data_size < expected) return r.data_path + with_sizes(" is truncated", data_size, expected);
  if (data_size > expected) return r.data_path + with_sizes(" is too long", data_size, expected);
  if (!unchecked) {
    if (checks.index_crc != crc32(index_bytes.data(), index_bytes.size()) ||
        checks.block_crcs.size() != block_count(r.shape) || expected != chunk_offset(r.chunk_index, chunks))
      return check_path + " does not match " + index_path;
    r.block_crcs = std::move(checks.block_crcs);
  }
  return "";
}

void clear_registry() {
  close_totalbase_data_files();
  std::fill(std::begin(totalbase_lookup), std::end(totalbase_lookup), LOOKUP_EMPTY);
  totalbase_registry.clear();
  // Registration stops at MAX_TOTALBASES, so push_back never reallocates and references to records
  // stay valid until the next clear.
  totalbase_registry.reserve(MAX_TOTALBASES);
  totalbase_index_entries = 0;
  // Cached blocks are keyed by registry numbers, which the next registrations reuse.
  clear_totalbase_cache();
}

}  // namespace

void init_totalbases() {
  clear_registry();
  resize_totalbase_cache(1);
}

bool register_totalbase_file(const std::string& name, const std::string& directory) {
  char internal[INTERNAL_NAME_SIZE];
  uint8_t codes[MAX_SLOTS];
  if (name.empty() || name[0] == '.') return false;
  if (!totalbase_name_to_codes(name.c_str(), internal) ||
      !internal_name_to_slot_codes(internal, codes))
    return false;  // not a name of at most four known pieces
  if (totalbase_lookup[lookup_key(codes[0], codes[1], codes[2], codes[3])] != LOOKUP_EMPTY)
    return false;
  if (int(totalbase_registry.size()) >= MAX_TOTALBASES) return false;  // the registry is full

  TotalBaseRecord r;
  r.shape = make_totalbase_shape(codes);
  r.directory = directory + "/";
  r.file_name = file_name_form(codes);
  CheckFound found = CheckFound::CHECKED;
  const std::string problem = check_files(r, directory, found);
  if (!problem.empty()) {
    io::uci_print("info string TotalBase %s not registered: %s\n", r.file_name.c_str(), problem.c_str());
    return false;
  }
  r.number = int(totalbase_registry.size());
  r.usable = true;
  enter_lookup_entries(totalbase_lookup, codes, r.number, true);
  totalbase_index_entries += r.chunk_index.entries.size();
  io::uci_print("info string Register LurraTotalBase #%d %s\n", r.number, r.file_name.c_str());
  if (found == CheckFound::NONE)
    io::uci_print("info string TotalBase %s has no check file %s%s, used unchecked\n", r.file_name.c_str(),
                  r.directory.c_str(), (CHECK_FILE_PREFIX + r.file_name).c_str());
  if (found == CheckFound::UNNAMED)
    io::uci_print("info string TotalBase %s: check file %s%s of an earlier format names no ending, taken for %s\n",
                  r.file_name.c_str(), r.directory.c_str(), (CHECK_FILE_PREFIX + r.file_name).c_str(),
                  r.file_name.c_str());
  totalbase_registry.push_back(std::move(r));
  return true;
}

void scan_totalbase_directory(const std::string& directory) {
  scan_tablebase_directory(directory, INDEX_PREFIX, LOWER_INDEX_PREFIX,
                           [&](const std::string& rest) { register_totalbase_file(rest, directory); });
}

void register_totalbase_directories(const std::string& directory) {
  clear_registry();
  // An empty value (a front end sends one at every start) means no tablebases, not the
  // file system's root.
  if (directory.empty()) {
    io::uci_print("info string No TotalBase directory: no LurraTotalBases registered\n");
    return;
  }
  for (const char* sub : {"", "/3", "/4", "/5", "/6", "/Z"}) scan_totalbase_directory(directory + sub);
  io::uci_print("info string %d LurraTotalBases registered with %lld indici %dmb\n",
                int(totalbase_registry.size()), (long long)totalbase_index_entries,
                int((totalbase_index_entries * 4) >> 20));
}

// The table number may already be set when this returns false, because the position numbering can
// still refuse the squares; callers may use the outputs only on true.
bool totalbase_index(const ProbeRecord& r, int& table, uint64_t& position) {
  ArrangedProbe a;
  if (!arrange_probe(totalbase_lookup, r, a)) return false;
  if (a.table >= int(totalbase_registry.size())) return false;
  table = a.table;
  return totalbase_position_number(totalbase_registry[a.table].shape, a.squares, a.stm_king,
                                   a.other_king, a.black_to_move, position);
}

}  // namespace tablebase
