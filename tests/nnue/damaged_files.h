// The damaged and foreign network files the reader must refuse, each with a phrase of its
// refusal: shared by the reader's own tests and the tests through the engine process.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "nnue/network_file.h"

namespace nnue_test {

using nnue::Network;

inline std::vector<uint8_t> encoded(const Network& net) {
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_TRUE(nnue::encode_network(net, bytes, why)) << why;
  return bytes;
}

inline void put_u32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

// The checksum field made right again after a change to the payload.
inline void reseal(std::vector<uint8_t>& bytes) {
  put_u32(bytes, 44, nnue::crc32(std::span<const uint8_t>(bytes).subspan(nnue::FILE_HEADER_BYTES)));
}

// A path in the test's scratch directory that no other test process uses: CTest runs the
// cases of a suite as processes of their own, side by side.
inline std::string scratch_path(const std::string& name) {
  return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* reason;  // a phrase of the refusal
};

inline const Damage damages[] = {
    {"Empty", [](auto& b) { b.clear(); }, "truncated: 0 bytes"},
    {"HeaderCut", [](auto& b) { b.resize(30); }, "truncated: 30 bytes, shorter than the 48-byte header"},
    {"PayloadCut", [](auto& b) { b.pop_back(); }, "truncated"},
    {"OneByteTooMany", [](auto& b) { b.push_back(0); }, "too long"},
    {"WrongMagic", [](auto& b) { b[0] = 'X'; }, "wrong magic"},
    {"OtherVersion", [](auto& b) { put_u32(b, 8, 2); }, "format version 2, this engine reads version 1"},
    {"OtherInputs", [](auto& b) { put_u32(b, 12, 40960); }, "another architecture: inputs 40960"},
    {"OtherHiddenSize", [](auto& b) { put_u32(b, 16, 512); }, "another architecture: hidden size 512"},
    {"OtherActivation", [](auto& b) { put_u32(b, 20, nnue::CLIPPED_RELU); }, "another architecture: activation 0"},
    {"OtherQuantisation", [](auto& b) { put_u32(b, 24, 127); }, "another architecture: QA 127"},
    {"OtherOutputScale", [](auto& b) { put_u32(b, 32, 600); }, "another architecture: output scale 600"},
    {"OtherPayloadLength", [](auto& b) { put_u32(b, 36, 1000); }, "another architecture: payload length 1000"},
    {"DamagedPayload", [](auto& b) { b[5000] ^= 0x10; }, "checksum mismatch"},
    {"DamagedChecksum", [](auto& b) { b[44] ^= 1; }, "checksum mismatch"},
    {"OutputWeightTooLarge",
     [](auto& b) {
       const size_t at = 48 + 2 * (size_t(nnue::INPUTS) * nnue::HIDDEN + nnue::HIDDEN) + 2 * 7;
       b[at] = 128, b[at + 1] = 0;
       reseal(b);
     },
     "output weight 7 is 128"},
    {"AccumulatorCouldOverflow",
     [](auto& b) {
       // Neuron 3's bias at the int16 limit leaves no room for any weight.
       const size_t at = 48 + 2 * (size_t(nnue::INPUTS) * nnue::HIDDEN + 3);
       b[at] = 0xFF, b[at + 1] = 0x7F;
       reseal(b);
     },
     "hidden neuron 3 can reach"},
};

}  // namespace nnue_test
