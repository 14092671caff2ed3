/*
 * Saves the state of a training run as one checksummed block of bytes and restores it. The layout
 * is a magic, a version and counts, the random generator's state, the loss history, three float
 * arrays and a closing CRC-32. Saving and loading spell out this order separately, so a change to
 * one needs the same change in the other. Loading verifies the checksum before it interprets any
 * field, and replaces the caller's checkpoint only once everything has been read.
 */
#include "nnue/training/checkpoint.h"

#include <cstring>

#include "nnue/network_file.h"
#include "nnue/training/file_bytes.h"

namespace training {

namespace {

constexpr char MAGIC[8] = {'Q', 'R', 'N', 'L', 'C', 'K', 'P', 'T'};
constexpr uint32_t VERSION = 1;

// Fields in the machine's byte order: a checkpoint is read back where it was written.
template <typename T> void put(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// No length is written: the loader derives the count from the hidden size.
void put_floats(std::vector<uint8_t>& out, const FloatArray& a) {
  const auto* p = reinterpret_cast<const uint8_t*>(a.data());
  out.insert(out.end(), p, p + a.size() * sizeof(float));
}

// A cursor over the loaded bytes. It moves only after a successful take, so at never passes the
// end and the subtraction in take cannot wrap below zero.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool take(void* to, size_t n) {
    if (bytes.size() - at < n) return false;
    std::memcpy(to, bytes.data() + at, n);
    at += n;
    return true;
  }
  template <typename T> bool get(T& v) { return take(&v, sizeof v); }
};

}  // namespace

bool save_checkpoint(const std::string& path, const Checkpoint& c, std::string& error) {
  std::vector<uint8_t> out(MAGIC, MAGIC + 8);
  put(out, VERSION);
  put(out, uint32_t(c.state.net.hidden));
  put(out, uint32_t(c.epochs_done));
  put(out, c.state.steps);
  put(out, c.data_fingerprint);
  put(out, uint32_t(c.rng_state.size()));
  out.insert(out.end(), c.rng_state.begin(), c.rng_state.end());
  put(out, uint32_t(c.history.size()));
  for (const EpochLoss& e : c.history) put(out, e);
  put_floats(out, c.state.net.params);
  put_floats(out, c.state.first_moment);
  put_floats(out, c.state.second_moment);
  // The checksum is computed before put appends it, so it covers everything from the magic up to
  // here.
  put(out, nnue::crc32(out));

  return write_file_whole(path, out, error);
}

bool load_checkpoint(const std::string& path, Checkpoint& c, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!read_file_whole(path, bytes, error)) return false;
  uint32_t stored_crc = 0;
  // Twelve bytes are the magic and the checksum. With fewer, the two could overlap or the
  // subtraction of 4 below could wrap.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), MAGIC, 8) != 0) {
    error = path + " is not a checkpoint";
    return false;
  }
  std::memcpy(&stored_crc, bytes.data() + bytes.size() - 4, 4);
  if (nnue::crc32({bytes.data(), bytes.size() - 4}) != stored_crc) {
    error = path + ": the checkpoint is damaged (checksum mismatch)";
    return false;
  }
  Reader r{bytes, 8};
  uint32_t version = 0, hidden = 0, epochs = 0, rng_length = 0, history_length = 0;
  uint64_t steps = 0, fingerprint = 0;
  // The hidden size and the generator's length are bounded before they set the size of an
  // allocation.
  if (!r.get(version) || version != VERSION || !r.get(hidden) || hidden == 0 || hidden > uint32_t(MAX_HIDDEN) ||
      !r.get(epochs) || !r.get(steps) || !r.get(fingerprint) || !r.get(rng_length) || rng_length > bytes.size()) {
    error = path + ": another checkpoint version or a damaged header";
    return false;
  }
  Checkpoint loaded{int(hidden)};
  loaded.rng_state.resize(rng_length);
  // Dividing the file size instead of multiplying the count avoids overflow and limits the resize
  // below to what the file could hold.
  bool ok = r.take(loaded.rng_state.data(), rng_length) && r.get(history_length) &&
            history_length <= bytes.size() / sizeof(EpochLoss);
  if (ok) {
    loaded.history.resize(history_length);
    ok = r.take(loaded.history.data(), history_length * sizeof(EpochLoss));
  }
  const size_t floats = loaded.state.net.size() * sizeof(float);
  // Exactly the four checksum bytes must remain, so surplus data is refused as well as missing
  // data.
  ok = ok && r.take(loaded.state.net.params.data(), floats) && r.take(loaded.state.first_moment.data(), floats) &&
       r.take(loaded.state.second_moment.data(), floats) && r.at + 4 == bytes.size();
  if (!ok) {
    error = path + ": the checkpoint's length does not match its contents";
    return false;
  }
  loaded.state.net.refresh();
  loaded.epochs_done = int(epochs);
  loaded.state.steps = steps;
  loaded.data_fingerprint = fingerprint;
  c = std::move(loaded);
  return true;
}

}  // namespace training
