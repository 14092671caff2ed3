/*
 * Both public calls share one loop, which repeats the read or write on the unmoved remainder until
 * the whole size is done.
 */
#include "io/whole_transfers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace io {

namespace {

template <typename Byte, typename Transfer>
bool transfer_fully(Byte* bytes, size_t size, Transfer transfer) {
  while (size) {
    const ssize_t n = transfer(bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero is how read reports the end of input, and it sets no errno; bytes already moved stay
    // moved.
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

bool write_fully(int fd, const void* data, size_t size) {
  return transfer_fully(static_cast<const uint8_t*>(data), size,
                        [fd](const uint8_t* b, size_t n) { return ::write(fd, b, n); });
}

bool read_fully(int fd, void* data, size_t size) {
  return transfer_fully(static_cast<uint8_t*>(data), size, [fd](uint8_t* b, size_t n) { return ::read(fd, b, n); });
}

}  // namespace io
