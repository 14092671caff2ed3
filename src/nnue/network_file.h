// nnue/network_file.h: the network file of architecture.h, read and written.  The reader
// refuses, with its reason as text, every file this engine cannot evaluate with exactly:
// missing, truncated, too long, of another format or architecture, damaged (checksum), or
// with weights beyond the bounds the integer arithmetic needs.  The writer refuses weights
// beyond those bounds, so that no file it writes is refused by the reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nnue/network.h"

namespace nnue {

// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, initial and final xor
// 0xFFFFFFFF), the checksum zlib's crc32() computes.  crc is the checksum of the bytes
// before these, so that a long input can be summed in pieces.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Decodes a whole file's bytes into net.  On refusal returns false, leaves net as it was
// and says why.
bool read_network(std::span<const uint8_t> file, Network& net, std::string& why);

// Reads the file at path and decodes it as read_network does; a file that cannot be
// opened or read is refused with the system's reason.
bool read_network_file(const std::string& path, Network& net, std::string& why);

// The file's bytes for net: header and payload.  False (and why) when a weight is beyond
// its bounds; bytes is then left empty.
bool encode_network(const Network& net, std::vector<uint8_t>& bytes, std::string& why);

// Writes the file for net at path (replacing what is there).  False, with the reason, for
// weights beyond their bounds (nothing is written then) or a failed write.
bool write_network(const Network& net, const std::string& path, std::string& why);

}  // namespace nnue
