// The checksums of the files the trainer writes: CRC-32 (IEEE 802.3, reflected, as zlib and
// PNG compute it) and Adler-32 (zlib streams).
#pragma once

#include <cstddef>
#include <cstdint>

namespace training {

// crc32(data, n) of the bytes; a running value continues over several calls:
// crc32(b, m, crc32(a, n)) equals the checksum of a followed by b.
uint32_t crc32(const void* data, size_t n, uint32_t previous = 0);

uint32_t adler32(const void* data, size_t n, uint32_t previous = 1);

}  // namespace training
