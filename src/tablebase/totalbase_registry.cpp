#include "tablebase/totalbase_registry.h"

#include <cstring>

#include "io/output.h"
#include "tablebase/block_cache.h"
#include "tablebase/directory_scan.h"

namespace tablebase {

std::vector<TotalBaseRecord> totalbase_registry;
uint32_t totalbase_lookup[LOOKUP_SIZE];
uint64_t totalbase_index_entries = 0;

namespace {

constexpr const char* INDEX_PREFIX = "iCOMP.";
constexpr const char* LOWER_INDEX_PREFIX = "icomp.";

}  // namespace

void init_totalbases() {
  close_totalbase_data_files();
  std::fill(std::begin(totalbase_lookup), std::end(totalbase_lookup), LOOKUP_EMPTY);
  totalbase_registry.clear();
  totalbase_registry.reserve(MAX_TOTALBASES);
  resize_totalbase_cache(1);
  totalbase_index_entries = 0;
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

  TotalBaseRecord& r = totalbase_registry.emplace_back();
  r.shape = make_totalbase_shape(codes);
  r.number = int(totalbase_registry.size()) - 1;
  r.directory = directory + "/";
  r.file_name = file_name_form(codes);
  enter_lookup_entries(totalbase_lookup, codes, r.number, true);
  io::uci_print("info string Register LurraTotalBase #%d %s\n", r.number, r.file_name.c_str());

  // The TotalBase counts from here on; it is usable only once its index is read.
  const std::string path = path_ignoring_case(directory, INDEX_PREFIX + r.file_name);
  const IndexStatus status = read_chunk_index(path.c_str(), r.chunk_index);
  if (status == IndexStatus::OPEN_FAILED) {
    io::print_unflushed("FOPEN failed %s\n", path.c_str());
    return false;
  }
  if (status != IndexStatus::OK) {
    io::print_unflushed("DATA failed %s\n", path.c_str());
    return false;
  }
  totalbase_index_entries += r.chunk_index.entries.size();
  r.usable = true;
  return true;
}

void scan_totalbase_directory(const std::string& directory) {
  scan_tablebase_directory(directory, INDEX_PREFIX, LOWER_INDEX_PREFIX,
                           [&](const std::string& rest) { register_totalbase_file(rest, directory); });
}

void register_totalbase_directories(const std::string& directory) {
  for (const char* sub : {"", "/3", "/4", "/5", "/6", "/Z"}) scan_totalbase_directory(directory + sub);
  io::uci_print("info string %d LurraTotalBases registered with %lld indici %dmb\n",
                int(totalbase_registry.size()), (long long)totalbase_index_entries,
                int((totalbase_index_entries * 4) >> 20));
}

bool totalbase_index(const ProbeRecord& r, int& table, uint64_t& position) {
  ArrangedProbe a;
  if (!arrange_probe(totalbase_lookup, r, a)) return false;
  if (a.table >= int(totalbase_registry.size())) return false;
  table = a.table;
  return totalbase_position_number(totalbase_registry[a.table].shape, a.squares, a.stm_king,
                                   a.other_king, a.black_to_move, position);
}

}  // namespace tablebase
