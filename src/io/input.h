// Line input from standard input (file descriptor 0), read with read(2) into the engine's
// own buffer: no stdio or iostream buffering sits between the pipe and the command loop, so
// a poll() on the descriptor tells the truth about what is still unread.
#pragma once

#include <cstddef>

namespace io {

// Copies the next line of standard input into `line`, which has room for `capacity` bytes
// (capacity >= 2).  The line feed is dropped, as is a carriage return directly before it;
// the text is followed by two NULs, so that a parser that skips a fixed number of
// characters past a short command still lands on an empty string.  A line longer than
// capacity - 2 characters is cut there and the rest of it is discarded.  Blocks until a
// whole line (or the end of input) has arrived.  At the end of input a final line without a
// line feed is still returned; returns false only when nothing at all is left.
bool read_line(char* line, size_t capacity);

// True when read_line would return without blocking on a line: a complete line is already
// buffered, or the descriptor is readable now (data or end of input).  Never blocks.
bool input_pending();

}  // namespace io
