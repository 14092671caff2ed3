// TripleBase files: win, draw or loss for every position of a combination of at most three
// pieces besides the kings, held completely in memory.  Loading (the LurraTripleBaseDir
// option), the position number of a probe, and the decoding of a stored value.
//
// The loaded set is replaced only while no search runs; during a search every thread reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/indexing.h"
#include "tablebase/probe_record.h"

namespace tablebase {

constexpr int MAX_TRIPLEBASES = 1024;
constexpr int TRIPLEBASE_NAME_SIZE = 7;

struct TripleBaseRecord {
  std::vector<uint8_t> data;     // the blocks, data_size bytes
  std::vector<uint32_t> index;   // first position * 4 + value code per block; the room past
                                 // the blocks holds positions * 4
  uint32_t block_count = 0;
  uint16_t block_size = 0;
  uint8_t values[4] = {0, 0, 0, 0};          // [s] = the value of state s (1 to 3)
  uint8_t state_of_value[4] = {0, 0, 0, 0};  // the state map
  TableShape shape{};                        // slot codes and ranges
  uint32_t positions = 0;
  uint32_t data_size = 0;
  int search_depth = 0;  // floor(log2 block_count) - 1
  char name[TRIPLEBASE_NAME_SIZE + 1] = {};
  bool one_value = false;
};

// Set from the first setting of LurraTripleBaseDir on, whether or not a file was found;
// cleared by an empty setting.
extern std::atomic<bool> triplebases_loaded;
// Lets the evaluation probe the TripleBases: set at start-up, by the position command and by
// the search driver; cleared by the root probe when the root itself is a tablebase result.
extern std::atomic<bool> triplebase_eval_allowed;

extern uint32_t triplebase_lookup[LOOKUP_SIZE];
extern std::vector<TripleBaseRecord> triplebase_records;

// Empties the lookup and the records.  Called once at start-up.
void init_triplebases();

// Replaces the loaded set with the files of the directory and its subdirectories 2, 3, 4, 5
// and Z, writing the scan lines and the summary line.  Called by LurraTripleBaseDir; an
// empty text unloads the set, reads nothing and says so in one line.
void load_triplebases(const std::string& directory);

// Loads one file, TRIPLE.<name>, of the directory.  When it cannot be opened or its contents do
// not fit its name, an info string names the file and says why, and the result is false.  A
// file longer than its header says is refused before its blocks are read.
bool load_triplebase_file(const std::string& name, const std::string& directory);

// "Kwqbr" (a colour letter and a piece letter per piece) to the internal name "Qr"; a name
// that does not start with a king letter is an internal name already.  False for other
// letters or more than four pieces.
bool triplebase_name_to_internal(const std::string& name, char internal[INTERNAL_NAME_SIZE]);

// The TripleBase and position number of a probe; false when no table holds its pieces or the
// king pair does not occur.
bool triplebase_index(const ProbeRecord& r, int& table, uint64_t& number);

// The stored value of a position: 1 win, 2 draw, 3 loss for the side to move.
int triplebase_block_value(const TripleBaseRecord& record, uint64_t position);

}  // namespace tablebase
