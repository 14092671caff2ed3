#include "io/input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace io {

namespace {

// Bytes read from the descriptor but not yet handed out; [begin, end) is unread.  It holds
// what one read brings; only input_pending makes it larger, to keep a line that has not
// arrived whole.  One reader (the main thread) only, so no locking.
constexpr size_t RAW_SIZE = 1 << 16;
std::vector<char> raw(RAW_SIZE);
size_t raw_begin = 0;
size_t raw_end = 0;
// How many bytes from raw_begin on are known to hold no line feed, so that input_pending
// looks at each byte of a line arriving in pieces once.
size_t raw_scanned = 0;
// input_pending dropped the start of the line under way, which was already too long:
// read_line refuses that line once its end has come.
bool dropping_long_line = false;
bool input_closed = false;

// Moves the unread bytes to the front of the buffer, which gives a partial line room to
// grow.
void compact() {
  std::memmove(raw.data(), raw.data() + raw_begin, raw_end - raw_begin);
  raw_end -= raw_begin;
  raw_begin = 0;
}

// Appends whatever the descriptor has (blocking until at least one byte or the end of
// input) to the buffer, which must have room.  Returns false at the end of input.
bool read_more() {
  for (;;) {
    const ssize_t n = ::read(0, raw.data() + raw_end, raw.size() - raw_end);
    if (n > 0) {
      raw_end += size_t(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    input_closed = true;  // end of input, or an error that will not go away
    return false;
  }
}

// Refills the buffer once it is empty or full of a partial line.  Returns false at the end
// of input.
bool refill() {
  if (input_closed) return false;
  if (raw_begin == raw_end) raw_begin = raw_end = 0;
  if (raw_end == raw.size()) compact();
  return read_more();
}

// Whether a line feed is among the unread bytes; remembers how far there is none.
bool line_buffered() {
  const char* const start = raw.data() + raw_begin;
  const size_t unread = raw_end - raw_begin;
  if (std::memchr(start + raw_scanned, '\n', unread - raw_scanned)) return true;
  raw_scanned = unread;
  return false;
}

}  // namespace

LineRead read_line(std::vector<char>& line, size_t max_length) {
  size_t length = 0;
  bool got_any = dropping_long_line;
  bool too_long = dropping_long_line;
  dropping_long_line = false;
  raw_scanned = 0;
  for (;;) {
    if (raw_begin == raw_end && !refill()) {
      if (!got_any) return LineRead::END;
      break;  // a last line without a line feed
    }
    got_any = true;
    const char* start = raw.data() + raw_begin;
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

bool input_pending(size_t max_length) {
  for (;;) {
    if (line_buffered() || input_closed) return true;  // read_line returns at once
    pollfd fd{0, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) return false;
    // Readable, or hung up: read what is there and look again.  The line under way stays in
    // the buffer, unless it is already too long to be anything but refused.
    if (dropping_long_line || raw_end - raw_begin > max_length) {
      dropping_long_line = true;
      raw_begin = raw_end = raw_scanned = 0;
    }
    if (raw_end == raw.size()) {
      if (raw_begin > 0) {
        compact();
      } else {
        raw.resize(std::min(2 * raw.size(), max_length + RAW_SIZE));
      }
    }
    if (!read_more()) return true;
  }
}

}  // namespace io
