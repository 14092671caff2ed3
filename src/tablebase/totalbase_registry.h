// The registered TotalBases: registration from the index files found by the directory scan
// (the LurraTotalBaseDir option), the lookup from piece codes to a TotalBase, and the
// position number of a probe.  A TotalBase is registered only when its files pass their
// checks (index, data file size, check file); setting the directory again replaces the
// registrations with what the directory holds then.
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
  // False once the data file could not be opened: every probe of the TotalBase then reports
  // no information.
  bool usable = false;
  uint8_t compression = TOTALBASE_COMPRESSION;
  FILE* data_file = nullptr;  // opened on the first block needed
  std::string directory;      // with its trailing "/"
  std::string file_name;      // the file-name form, KQKR
  std::string data_path;      // the data file as found (its name may differ in case)
  // The CRC-32 of every compressed block, from the check file; empty for an unchecked file.
  std::vector<uint32_t> block_crcs;
  // By block: whether it failed its check or could not be read or decoded (it is never read
  // again).  Empty until the first failure.
  std::vector<bool> failed_blocks;
  bool failure_reported = false;  // the first failure gets an info string, later ones none
};

extern std::vector<TotalBaseRecord> totalbase_registry;
extern uint32_t totalbase_lookup[LOOKUP_SIZE];
// Chunk-index entries over all registrations (for the summary line); only grows.
extern uint64_t totalbase_index_entries;

// Empties the registry and the lookup (closing any open data file), builds the read buffer and
// the 1 MB block cache.  Called once at start-up.
void init_totalbases();

// Replaces the registrations: empties the registry and the block cache, scans the directory
// and its subdirectories 3, 4, 5, 6 and Z, then writes the summary line.  Called by
// LurraTotalBaseDir with the option's text; an empty text leaves the registry empty, reads
// nothing and says so in one line.
void register_totalbase_directories(const std::string& directory);
void scan_totalbase_directory(const std::string& directory);
// Registers the TotalBase of a file "iCOMP.<name>" found in the directory; true when a new
// TotalBase was registered.  A TotalBase already registered is left as it is; one whose files
// fail their checks is not registered (an info string says why), so that a good copy found
// later can be.  A TotalBase without a check file is registered unchecked, with an info string.
bool register_totalbase_file(const std::string& name, const std::string& directory);

// The registry number and the position number of a probe; false when no TotalBase is
// registered for its pieces or the king pair does not occur.
bool totalbase_index(const ProbeRecord& r, int& table, uint64_t& position);

}  // namespace tablebase
