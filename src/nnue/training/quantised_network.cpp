#include "nnue/training/quantised_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nnue/training/checksums.h"
#include "nnue/training/file_bytes.h"

namespace training {

namespace {

constexpr int ACCUMULATOR_LIMIT = 32767;

// Rounded as FloatNetwork::refresh rounds, in float.
bool to_integer(float x, float factor, double limit, int32_t& out) {
  const double v = std::nearbyint(x * factor);
  if (!(std::fabs(v) <= limit)) return false;  // NaN fails here too
  out = int32_t(v);
  return true;
}

bool quantise_array(const float* from, size_t n, float factor, std::vector<int16_t>& to, const char* what,
                    std::string& error) {
  to.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t v;
    if (!to_integer(from[i], factor, 32767, v)) {
      error = std::string(what) + " " + std::to_string(i) + " (" + std::to_string(from[i]) +
              ") does not fit a 16-bit integer";
      return false;
    }
    to[i] = int16_t(v);
  }
  return true;
}

int max_magnitude(const std::vector<int16_t>& v) {
  int m = 0;
  for (int16_t x : v) m = std::max(m, std::abs(int(x)));
  return m;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_int16s(std::vector<uint8_t>& out, const std::vector<int16_t>& v) {
  for (int16_t x : v) {
    out.push_back(uint8_t(uint16_t(x)));
    out.push_back(uint8_t(uint16_t(x) >> 8));
  }
}
void get_int16s(const uint8_t*& p, std::vector<int16_t>& v, size_t n) {
  v.resize(n);
  for (size_t i = 0; i < n; ++i, p += 2) v[i] = int16_t(uint16_t(p[0] | p[1] << 8));
}

}  // namespace

bool within_integer_bounds(const QuantisedNetwork& q, std::string& error) {
  const int w = max_magnitude(q.ft_weight), b = max_magnitude(q.ft_bias);
  if (b + nnue::MAX_ACTIVE_FEATURES * w > ACCUMULATOR_LIMIT) {
    error = "first-layer weights overflow the accumulator: largest bias " + std::to_string(b) + " + 32 x largest weight " +
            std::to_string(w) + " exceeds 32767";
    return false;
  }
  const int o = max_magnitude(q.out_weight);
  if (o > 127) {
    error = "output weight " + std::to_string(o) + " exceeds 127";
    return false;
  }
  return true;
}

bool quantise(const FloatNetwork& net, QuantisedNetwork& q, std::string& error) {
  const int h = net.hidden;
  q.hidden = h;
  if (!quantise_array(net.ft_weight(), size_t(nnue::INPUTS) * h, nnue::QA, q.ft_weight, "first-layer weight", error) ||
      !quantise_array(net.ft_bias(), h, nnue::QA, q.ft_bias, "first-layer bias", error) ||
      !quantise_array(net.out_weight(), 2 * size_t(h), nnue::QB, q.out_weight, "output weight", error))
    return false;
  if (!to_integer(net.out_bias(), float(nnue::QA * nnue::QB), 2147483647.0, q.out_bias)) {
    error = "output bias " + std::to_string(net.out_bias()) + " does not fit a 32-bit integer";
    return false;
  }
  return within_integer_bounds(q, error);
}

FloatNetwork dequantise(const QuantisedNetwork& q) {
  FloatNetwork net(q.hidden);
  for (size_t i = 0; i < q.ft_weight.size(); ++i) net.params[i] = float(q.ft_weight[i]) / nnue::QA;
  for (int j = 0; j < q.hidden; ++j) net.ft_bias()[j] = float(q.ft_bias[j]) / nnue::QA;
  for (int j = 0; j < 2 * q.hidden; ++j) net.out_weight()[j] = float(q.out_weight[j]) / nnue::QB;
  net.out_bias() = float(double(q.out_bias) / (double(nnue::QA) * nnue::QB));
  net.refresh();
  return net;
}

int integer_evaluate(const QuantisedNetwork& q, const TrainingPosition& t) {
  uint16_t features[2][nnue::MAX_ACTIVE_FEATURES];
  const int n = active_features(t, features[0], features[1]);
  const int h = q.hidden;
  int64_t sum = 0;
  for (int v = 0; v < 2; ++v) {
    for (int j = 0; j < h; ++j) {
      int32_t acc = q.ft_bias[j];
      for (int i = 0; i < n; ++i) acc += q.ft_weight[size_t(features[v][i]) * h + j];
      const int64_t a = std::clamp(int16_t(acc), int16_t(0), int16_t(nnue::QA));
      sum += a * a * q.out_weight[v * h + j];
    }
  }
  const int64_t raw = sum / nnue::QA + q.out_bias;
  return int(raw * nnue::OUTPUT_SCALE / (int64_t(nnue::QA) * nnue::QB));
}

bool write_network_file(const std::string& path, const QuantisedNetwork& q, std::string& error) {
  if (q.hidden != nnue::HIDDEN) {
    error = "the network has " + std::to_string(q.hidden) + " hidden neurons per view, the engine's file " +
            std::to_string(nnue::HIDDEN);
    return false;
  }
  if (!within_integer_bounds(q, error)) return false;
  // The header, then the payload after it; the header's length and checksum last.
  std::vector<uint8_t> file(nnue::FILE_HEADER_BYTES, 0);
  file.reserve(nnue::FILE_HEADER_BYTES + nnue::PAYLOAD_BYTES);
  put_int16s(file, q.ft_weight);
  put_int16s(file, q.ft_bias);
  put_int16s(file, q.out_weight);
  for (int i = 0; i < 4; ++i) file.push_back(uint8_t(uint32_t(q.out_bias) >> (8 * i)));
  const uint64_t payload_bytes = file.size() - nnue::FILE_HEADER_BYTES;
  uint8_t* header = file.data();
  std::memcpy(header, nnue::FILE_MAGIC, 8);
  put32(header + 8, nnue::FILE_VERSION);
  put32(header + 12, nnue::INPUTS);
  put32(header + 16, nnue::HIDDEN);
  put32(header + 20, nnue::ACTIVATION);
  put32(header + 24, nnue::QA);
  put32(header + 28, nnue::QB);
  put32(header + 32, nnue::OUTPUT_SCALE);
  put32(header + 36, uint32_t(payload_bytes));
  put32(header + 40, uint32_t(payload_bytes >> 32));
  put32(header + 44, crc32(header + nnue::FILE_HEADER_BYTES, payload_bytes));
  return write_file_whole(path, file, error);
}

bool read_network_file(const std::string& path, QuantisedNetwork& q, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!read_file_whole(path, bytes, error)) return false;
  if (bytes.size() < size_t(nnue::FILE_HEADER_BYTES) || std::memcmp(bytes.data(), nnue::FILE_MAGIC, 8) != 0) {
    error = path + " is not a network file";
    return false;
  }
  const uint8_t* h = bytes.data();
  const uint32_t expected[7] = {nnue::FILE_VERSION, nnue::INPUTS, nnue::HIDDEN, nnue::ACTIVATION,
                                nnue::QA, nnue::QB, nnue::OUTPUT_SCALE};
  for (int i = 0; i < 7; ++i)
    if (get32(h + 8 + 4 * i) != expected[i]) {
      error = path + ": another format or architecture (header field at byte " + std::to_string(8 + 4 * i) + ")";
      return false;
    }
  const uint64_t length = get32(h + 36) | uint64_t(get32(h + 40)) << 32;
  if (length != nnue::PAYLOAD_BYTES || bytes.size() != nnue::FILE_HEADER_BYTES + length) {
    error = path + ": the payload is " + std::to_string(bytes.size() - nnue::FILE_HEADER_BYTES) + " bytes, not " +
            std::to_string(nnue::PAYLOAD_BYTES);
    return false;
  }
  const uint8_t* p = h + nnue::FILE_HEADER_BYTES;
  if (crc32(p, length) != get32(h + 44)) {
    error = path + ": checksum mismatch";
    return false;
  }
  q.hidden = nnue::HIDDEN;
  get_int16s(p, q.ft_weight, size_t(nnue::INPUTS) * nnue::HIDDEN);
  get_int16s(p, q.ft_bias, nnue::HIDDEN);
  get_int16s(p, q.out_weight, 2 * nnue::HIDDEN);
  q.out_bias = int32_t(get32(p));
  return true;
}

}  // namespace training
