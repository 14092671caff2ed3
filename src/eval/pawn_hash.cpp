// eval/pawn_hash.cpp: storage, sizing and clearing of the pawn hash.
#include "eval/pawn_hash.h"

#include <atomic>

#include "io/zeroed_memory.h"

namespace eval {

namespace {

// Until the first sizing the table is one static slot, so a lookup never touches nothing.
PawnSlot single_slot;
PawnSlot* slots = &single_slot;
uint64_t slot_mask = 0;
int table_megabytes = 0;

constexpr uint64_t SLOTS_PER_MEGABYTE = (1u << 20) / sizeof(PawnSlot);

uint64_t load(const uint64_t& word) {
  return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(word)).load(std::memory_order_relaxed);
}
void store(uint64_t& word, uint64_t value) {
  std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

}  // namespace

void read_pawn_slot(uint64_t pawn_key, PawnEntry& out) {
  const PawnSlot& slot = slots[pawn_key & slot_mask];
  uint64_t words[4];
  for (int i = 0; i < 4; ++i) words[i] = load(slot.word[i]);
  std::memcpy(&out, words, sizeof out);
}

void write_pawn_slot(uint64_t pawn_key, const PawnEntry& entry) {
  PawnSlot& slot = slots[pawn_key & slot_mask];
  for (int i = 0; i < 4; ++i) store(slot.word[i], entry_word(entry, i));
}

int pawn_hash_megabytes_for(int requested) {
  int mb = requested > 1024 ? 1024 : requested < 2 ? 1 : requested;
  while (mb & (mb - 1)) mb &= mb - 1;  // largest power of two not above the value
  return mb;
}

PawnHashResize set_pawn_hash_size(int megabytes) {
  const int mb = pawn_hash_megabytes_for(megabytes);
  const uint64_t count = uint64_t(mb) * SLOTS_PER_MEGABYTE;
  auto* table = static_cast<PawnSlot*>(io::allocate_zeroed(count * sizeof(PawnSlot)));
  if (!table) return {table_megabytes, false};
  if (slots != &single_slot) io::free_zeroed(slots, (slot_mask + 1) * sizeof(PawnSlot));
  slots = table;
  slot_mask = count - 1;
  table_megabytes = mb;
  return {mb, true};
}

int pawn_hash_megabytes() { return table_megabytes; }

void clear_pawn_hash() { io::clear_zeroed(slots, (slot_mask + 1) * sizeof(PawnSlot)); }

}  // namespace eval
