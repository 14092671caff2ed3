/*
 * Maps private anonymous pages directly from the kernel and drops them again to clear them.
 * Nothing records a block's size, so free_zeroed must be given the byte count that allocate_zeroed
 * got.
 */
#include "io/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace io {

namespace {

// Rounds up to whole pages: 1 and 4096 bytes give 4096, 4097 gives 8192.
size_t mapped_size(size_t bytes) { return (bytes + ZEROED_PAGE - 1) / ZEROED_PAGE * ZEROED_PAGE; }

}  // namespace

void* allocate_zeroed(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* memory = ::mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void free_zeroed(void* memory, size_t bytes) {
  if (memory) ::munmap(memory, mapped_size(bytes));
}

void clear_zeroed(void* memory, size_t bytes) {
  char* const begin = static_cast<char*>(memory);
  char* const end = begin + bytes;
  // The start rounds up and the end rounds down, so only pages wholly inside the range are dropped
  // and neighbours sharing an edge page keep their bytes.
  const uintptr_t first_page =
      (reinterpret_cast<uintptr_t>(begin) + ZEROED_PAGE - 1) / ZEROED_PAGE * ZEROED_PAGE;
  const uintptr_t last_page = reinterpret_cast<uintptr_t>(end) / ZEROED_PAGE * ZEROED_PAGE;
  char* const pages_begin = reinterpret_cast<char*>(first_page);
  char* const pages_end = reinterpret_cast<char*>(last_page);
  // Without a whole page inside, or when madvise refuses, every byte is written.
  if (pages_begin >= pages_end ||
      ::madvise(pages_begin, size_t(pages_end - pages_begin), MADV_DONTNEED) != 0) {
    std::memset(begin, 0, bytes);
    return;
  }
  std::memset(begin, 0, size_t(pages_begin - begin));
  std::memset(pages_end, 0, size_t(end - pages_end));
}

}  // namespace io
