// Memory for tables whose empty state is all zero bits, got and cleared without writing it:
// fresh anonymous pages read as zero until first touched, and a cleared range hands its pages
// back to the system, so that it reads as zero again.  Start-up and ucinewgame then cost
// nothing for the parts of a table that no search has touched.
#pragma once

#include <cstddef>

namespace io {

// The size of the pages that clear_zeroed hands back; zeroed tables are aligned to it.
constexpr size_t ZEROED_PAGE = 4096;

// `bytes` of zeroed memory aligned to ZEROED_PAGE, or nullptr when it cannot be had.  Holds
// plain data only: the objects in it begin their lives as zero bits.
void* allocate_zeroed(size_t bytes);
// Gives memory of allocate_zeroed back; nullptr is ignored.
void free_zeroed(void* memory, size_t bytes);

// Sets the range to zero.  Whole pages of anonymous memory (that of allocate_zeroed, and a
// page-aligned static array, which lies in the zero-filled part of the data segment) are
// handed back; the rest of the range is written.
void clear_zeroed(void* memory, size_t bytes);

}  // namespace io
