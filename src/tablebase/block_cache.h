// The cache of decompressed TotalBase blocks and the fetch of a position's block: four ways of
// 4 * M slots each for a cache of M MB, one 65536-byte buffer per slot, the data files opened on
// demand (at most 64 at a time) and read one chunk at a time.
//
// Main thread only, like every TotalBase probe.
#pragma once

#include <cstdint>

#include "tablebase/totalbase_registry.h"

namespace tablebase {

constexpr int CACHE_WAYS = 4;
constexpr int MAX_OPEN_DATA_FILES = 64;

// Rebuilds the cache with the largest power of two of megabytes not above `megabytes` (1 for
// anything below 1) and writes "TotalBaseCache is <M>mb + (1mb)".  Called at start-up with 1
// and by LurraTotalBaseCacheSize.  When the memory cannot be had, the old cache stays and an
// info string says so.
void resize_totalbase_cache(int64_t megabytes);

// Megabytes and slots per way of the current cache.
int64_t totalbase_cache_megabytes();
uint32_t totalbase_cache_slots_per_way();

// Empties the cache, keeping its size (the registry is about to be rebuilt).
void clear_totalbase_cache();

// The decompressed block that holds the position (block = position / 65536); the position's
// byte is at offset position % 65536.  The buffer stays valid until its cache slot is reused.
// nullptr when the data file cannot be opened or read there, or the block fails its check or
// cannot be decoded: the probe then has no information.  Such a block is never read again,
// and the first failure of each file is reported in an info string.
const uint8_t* fetch_block(TotalBaseRecord& record, uint64_t position);

// Closes every open data file (the registry is about to be rebuilt).
void close_totalbase_data_files();

// Counters for tests and benchmarks.
struct BlockCacheCounters {
  uint64_t hits = 0, misses = 0, opens = 0;
};
BlockCacheCounters block_cache_counters();

}  // namespace tablebase
