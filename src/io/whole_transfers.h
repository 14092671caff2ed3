// Reading and writing whole buffers on file descriptors: a pipe, a signal or a full disk
// splits a transfer, and each of these goes on until all of it has been moved.
#pragma once

#include <cstddef>

namespace io {

// False when the descriptor fails first (errno says why).
bool write_fully(int fd, const void* data, size_t size);
// False when the input ends or the descriptor fails before `size` bytes were read.
bool read_fully(int fd, void* data, size_t size);

}  // namespace io
