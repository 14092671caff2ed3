/*
 * Keeps decoded TotalBase blocks in memory, so that a probe reads and decodes a file chunk only
 * when its block is not cached. A fetch looks for the block in one slot of each way; on a miss it
 * opens the data file if needed, picks a slot to overwrite and loads the checked block into it.
 * The slots, read buffer, workspace and counters are shared by all callers and nothing here locks
 * them, so fetches must not overlap. resize_totalbase_cache has to run first: until then every
 * fetch returns null.
 */
#include "tablebase/block_cache.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "io/output.h"
#include "tablebase/directory_scan.h"

namespace tablebase {

namespace {

constexpr uint64_t EMPTY_KEY = 0xFFFFFFFF;
// Tells report_failure that the file as a whole failed, not one of its blocks.
constexpr uint64_t NO_BLOCK = ~uint64_t(0);

struct CacheSlot {
  uint64_t key = EMPTY_KEY;
  std::unique_ptr<uint8_t[]> buffer;  // allocated the first time the slot is filled
};

struct BlockCache {
  int64_t megabytes = 0;
  // A power of two once sized, because slot_of masks with this value minus one.
  uint32_t slots_per_way = 0;
  std::vector<CacheSlot> ways[CACHE_WAYS];
  uint32_t miss_counter = 0;  // picks the way a miss replaces
} cache;

// Chunks are read here and decoded with the workspace; one of each for the whole engine.
std::unique_ptr<uint8_t[]> read_buffer;
std::unique_ptr<DecodeWorkspace> workspace;
int open_data_files = 0;
BlockCacheCounters counters;

constexpr uint64_t WAY_FACTORS[CACHE_WAYS][2] = {{123, 321}, {179, 557}, {671, 409}, {773, 187}};

// Each way has its own factors, so blocks that collide in one way usually part in another. With
// 256 slots, table 1 and block 2 give 123 + 642 = 765, slot 253, in way 0, but 179 + 1114 = 1293,
// slot 13, in way 1.
uint32_t slot_of(int way, uint64_t table, uint64_t block) {
  return uint32_t((WAY_FACTORS[way][0] * table + WAY_FACTORS[way][1] * block) &
                  (cache.slots_per_way - 1));
}

// The way a miss replaces: the bits of the miss count folded down to two.
int victim_way(uint32_t c) {
  // For example, a count of 6 sums 6 + 3 + 1 = 10 and gives way 2.
  uint32_t sum = 0;
  for (int shift = 0; shift < 16; ++shift) sum += c >> shift;
  return int(sum & 3);
}

// Opens the record's data file unless it is open; the kind of what was found otherwise.
FileKind open_data_file_of(TotalBaseRecord& record) {
  if (record.data_file) return FileKind::REGULAR;
  // Opening the 64th file closes all others first: probes touch few TotalBases at a time.
  if (++open_data_files >= MAX_OPEN_DATA_FILES) {
    close_totalbase_data_files();
    // Counts the file about to be opened; a failed open stays counted too.
    open_data_files = 1;
  }
  FileKind kind;
  record.data_file = open_regular_file(record.data_path, kind);
  counters.opens += record.data_file != nullptr;
  return kind;
}

// The first failure of a file gets one line; the search goes on without the block.
void report_failure(TotalBaseRecord& record, uint64_t block, const char* what) {
  if (record.failure_reported) return;
  record.failure_reported = true;
  if (block == NO_BLOCK)
    io::uci_print("info string TotalBase %s: %s %s, not used\n", record.file_name.c_str(),
                  record.data_path.c_str(), what);
  else
    io::uci_print("info string TotalBase %s: block %llu of %s %s, not used\n", record.file_name.c_str(),
                  (unsigned long long)block, record.data_path.c_str(), what);
}

const char* failure_text(BlockStatus status) {
  switch (status) {
    case BlockStatus::CHECK_FAILED: return "fails its check";
    case BlockStatus::NOT_DECODED: return "cannot be decoded";
    default: return "cannot be read";
  }
}

// The bitmap stays empty until a first failure, hence the size test before the lookup.
bool block_failed_before(const TotalBaseRecord& record, uint64_t block) {
  return block < record.failed_blocks.size() && record.failed_blocks[block];
}

void mark_block_failed(TotalBaseRecord& record, uint64_t block) {
  if (record.failed_blocks.empty()) record.failed_blocks.resize((record.shape.size + BLOCK_SIZE - 1) / BLOCK_SIZE);
  record.failed_blocks[block] = true;
}

}  // namespace

void resize_totalbase_cache(int64_t megabytes) {
  // Rounds down to a power of two, at least 1: a request for 100 gives 64, hence 256 slots per
  // way.
  int64_t m = 1;
  while (m <= megabytes / 2) m *= 2;
  const uint64_t slots = uint64_t(4) * uint64_t(m);
  // Built aside, so that a failed allocation leaves the old cache working. Success drops all
  // cached blocks and frees the buffers that earlier fetches returned.
  BlockCache fresh;
  try {
    if (slots > UINT32_MAX) throw std::bad_alloc();
    for (auto& way : fresh.ways) way.resize(slots);
  } catch (const std::bad_alloc&) {
    io::uci_print("info string TotalBaseCache of %lldmb cannot be allocated, keeping %lldmb\n",
                  (long long)m, (long long)cache.megabytes);
    io::print_unflushed("TotalBaseCache is %lldmb + (1mb)\n", (long long)cache.megabytes);
    return;
  }
  fresh.megabytes = m;
  fresh.slots_per_way = uint32_t(slots);
  cache = std::move(fresh);
  if (!read_buffer) read_buffer = std::make_unique<uint8_t[]>(READ_BUFFER_SIZE);
  if (!workspace) workspace = make_decode_workspace();
  io::print_unflushed("TotalBaseCache is %lldmb + (1mb)\n", (long long)m);
}

int64_t totalbase_cache_megabytes() { return cache.megabytes; }
uint32_t totalbase_cache_slots_per_way() { return cache.slots_per_way; }
BlockCacheCounters block_cache_counters() { return counters; }

void close_totalbase_data_files() {
  for (TotalBaseRecord& r : totalbase_registry) {
    close_data_file(r.data_file);
    r.data_file = nullptr;
  }
  open_data_files = 0;
}

// Buffers stay allocated for reuse. Keys identify a table only by its number, so blocks cached
// under a number that is given to another table would otherwise still be found.
void clear_totalbase_cache() {
  for (auto& way : cache.ways)
    for (CacheSlot& slot : way) slot.key = EMPTY_KEY;
}

// Returns the start of the block that holds position, or null when there is no information. The
// cache owns the buffer: a later miss may overwrite it.
const uint8_t* fetch_block(TotalBaseRecord& record, uint64_t position) {
  if (cache.slots_per_way == 0) return nullptr;
  const uint64_t block = position / BLOCK_SIZE;
  const uint64_t table = uint64_t(record.number);
  const uint64_t key = (table << 32) + block;
  for (int way = 0; way < CACHE_WAYS; ++way) {
    CacheSlot& slot = cache.ways[way][slot_of(way, table, block)];
    if (slot.key == key) {
      ++counters.hits;
      return slot.buffer.get();
    }
  }
  ++counters.misses;
  if (!record.usable || position >= record.shape.size || block_failed_before(record, block))
    return nullptr;
  if (const FileKind kind = open_data_file_of(record); kind != FileKind::REGULAR) {
    // Without its file the whole record is given up, whereas a bad block below rules out only
    // itself.
    record.usable = false;
    report_failure(record, NO_BLOCK, kind == FileKind::MISSING ? "cannot be opened" : file_kind_problem(kind));
    return nullptr;
  }
  const int way = victim_way(++cache.miss_counter);
  CacheSlot& slot = cache.ways[way][slot_of(way, table, block)];
  if (!slot.buffer) slot.buffer.reset(new (std::nothrow) uint8_t[BLOCK_SIZE]);
  if (!slot.buffer) return nullptr;  // no memory for the block now: no information either
  // The old block is about to be overwritten; if the load fails, the slot must not match any key.
  slot.key = EMPTY_KEY;
  // The last block may be shorter: a size of two blocks plus 10 bytes gives block 2 a length of
  // 10.
  const uint32_t length = uint32_t(std::min<uint64_t>(BLOCK_SIZE, record.shape.size - block * BLOCK_SIZE));
  const uint32_t* crc = record.block_crcs.empty() ? nullptr : &record.block_crcs[block];
  const BlockStatus status = load_checked_block(record.data_file, record.chunk_index, block, length, crc,
                                                read_buffer.get(), slot.buffer.get(), *workspace);
  if (status != BlockStatus::OK) {
    // Later probes of this block then return early instead of reading it again.
    mark_block_failed(record, block);
    report_failure(record, block, failure_text(status));
    return nullptr;
  }
  slot.key = key;
  return slot.buffer.get();
}

}  // namespace tablebase
