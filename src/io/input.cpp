#include "io/input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace io {

namespace {

// Bytes read from the descriptor but not yet handed out; [begin, end) is unread.
// One reader (the main thread) only, so no locking.
constexpr size_t RAW_SIZE = 1 << 16;
char raw[RAW_SIZE];
size_t raw_begin = 0;
size_t raw_end = 0;
bool input_closed = false;

// Refills the raw buffer with whatever the descriptor has (blocking until at least one byte
// or the end of input).  Returns false at the end of input.
bool refill() {
  if (input_closed) return false;
  if (raw_begin == raw_end) raw_begin = raw_end = 0;
  if (raw_end == RAW_SIZE) {  // only a partial line is left: move it to the front
    std::memmove(raw, raw + raw_begin, raw_end - raw_begin);
    raw_end -= raw_begin;
    raw_begin = 0;
  }
  for (;;) {
    const ssize_t n = ::read(0, raw + raw_end, RAW_SIZE - raw_end);
    if (n > 0) {
      raw_end += size_t(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    input_closed = true;  // end of input, or an error that will not go away
    return false;
  }
}

}  // namespace

LineRead read_line(std::vector<char>& line, size_t max_length) {
  size_t length = 0;
  bool got_any = false;
  bool too_long = false;
  for (;;) {
    if (raw_begin == raw_end && !refill()) {
      if (!got_any) return LineRead::END;
      break;  // a last line without a line feed
    }
    got_any = true;
    const char* start = raw + raw_begin;
    const size_t available = raw_end - raw_begin;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    const size_t take = newline ? size_t(newline - start) : available;
    too_long |= take > max_length - length;
    if (!too_long) {
      const size_t needed = length + take + 2;  // the text so far and its two NULs
      if (line.size() < needed)
        line.resize(std::min(std::max(needed, 2 * line.size()), max_length + 2));
      std::memcpy(line.data() + length, start, take);
      length += take;
    }
    raw_begin += take;
    if (newline) {
      ++raw_begin;  // consume the line feed
      break;
    }
  }
  if (line.size() < 2) line.resize(2);
  if (too_long) length = 0;
  // A carriage return that ended the line stays out of it.
  if (length > 0 && line[length - 1] == '\r') --length;
  line[length] = '\0';
  line[length + 1] = '\0';
  return too_long ? LineRead::TOO_LONG : LineRead::LINE;
}

bool input_pending() {
  if (raw_begin != raw_end && std::memchr(raw + raw_begin, '\n', raw_end - raw_begin)) return true;
  if (input_closed) return true;  // read_line returns at once
  pollfd fd{0, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;  // readable, or hung up: either way read_line will not block
}

}  // namespace io
