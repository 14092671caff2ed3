// The registered TotalBases: registration from the index files found by the directory scan
// (the LurraTotalBaseDir option), the lookup from piece codes to a TotalBase, and the
// position number of a probe.  Registration is cumulative: nothing is ever unregistered.
//
// Registration and every TotalBase probe run on the main thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tablebase/decompress.h"
#include "tablebase/indexing.h"
#include "tablebase/probe_record.h"

namespace tablebase {

constexpr int MAX_TOTALBASES = 1024;
// The block codec of every TotalBase.
constexpr uint8_t TOTALBASE_COMPRESSION = 5;

struct TotalBaseRecord {
  TableShape shape{};   // slot codes, ranges after grouping, product, size, pawn flag
  int number = 0;       // place in the registry
  ChunkIndex chunk_index;  // block unit, high bits, entries and wrap points of the index file
  // False when the index file could not be read: the TotalBase is known but every probe of it
  // reports no information.
  bool usable = false;
  uint8_t compression = TOTALBASE_COMPRESSION;
  FILE* data_file = nullptr;  // opened on the first block needed
  std::string directory;      // with its trailing "/"
  std::string file_name;      // the file-name form, KQKR
};

extern std::vector<TotalBaseRecord> totalbase_registry;
extern uint32_t totalbase_lookup[LOOKUP_SIZE];
// Chunk-index entries over all registrations (for the summary line); only grows.
extern uint64_t totalbase_index_entries;

// Empties the registry and the lookup (closing any open data file), builds the read buffer and
// the 1 MB block cache.  Called once at start-up.
void init_totalbases();

// Scans the directory and its subdirectories 3, 4, 5, 6 and Z, then writes the summary line.
// Called by LurraTotalBaseDir with the option's text.
void register_totalbase_directories(const std::string& directory);
void scan_totalbase_directory(const std::string& directory);
// Registers the TotalBase of a file "iCOMP.<name>" found in the directory; true when a new
// TotalBase was registered and its index file read.
bool register_totalbase_file(const std::string& name, const std::string& directory);

// The registry number and the position number of a probe; false when no TotalBase is
// registered for its pieces or the king pair does not occur.
bool totalbase_index(const ProbeRecord& r, int& table, uint64_t& position);

}  // namespace tablebase
