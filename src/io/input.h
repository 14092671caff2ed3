// Line input from standard input (file descriptor 0), read with read(2) into the engine's
// own buffer: no stdio or iostream buffering sits between the pipe and the command loop, so
// a poll() on the descriptor tells the truth about what is still unread.
#pragma once

#include <cstddef>
#include <vector>

namespace io {

enum class LineRead {
  LINE,      // a whole line is in the buffer
  TOO_LONG,  // a line longer than the limit was read to its end and dropped whole
  END,       // nothing is left: the end of input
};

// Copies the next line of standard input into `line`, which grows as needed to hold
// max_length characters and two NULs.  The line feed is dropped, as is a carriage return
// directly before it; the text is followed by two NULs, so that a parser that skips a fixed
// number of characters past a short command still lands on an empty string.  A line of
// more than max_length characters is never cut: it is consumed to its end and refused whole
// (the buffer then holds an empty line).  Blocks until a whole line (or the end of input)
// has arrived.  At the end of input a final line without a line feed is still returned.
LineRead read_line(std::vector<char>& line, size_t max_length);

// True when read_line would return without blocking: a complete line is already buffered,
// or reading what the descriptor holds now completes one, or the input has ended.  Never
// blocks.  A line that has come only in part waits in the buffer for the rest (a front end
// may write a line in pieces); once it is longer than max_length (read_line's limit) its
// text is dropped as it comes, and read_line refuses it whole when its end arrives.
bool input_pending(size_t max_length);

}  // namespace io
