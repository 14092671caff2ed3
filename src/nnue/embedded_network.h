// nnue/embedded_network.h: the network file built into the engine, if the build had one
// (the single file under nets/, named by its content hash).
#pragma once

#include <cstdint>
#include <span>

namespace nnue {

// The embedded file's bytes; empty when the build embedded none.
std::span<const uint8_t> embedded_network_bytes();

// Its file name ("quarnel-<first 12 hex digits of its SHA-256>.nnue"); "" without one.
const char* embedded_network_name();

}  // namespace nnue
