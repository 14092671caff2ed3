/*
 * Compresses position bytes into blocks and writes the data, index and check files of a TotalBase.
 * Within a block each stage reads the buffer that the stage before it left in the workspace. A
 * writer is opened, given its blocks in order and then finished; only finishing writes an
 * incomplete large chunk, the index and the check file, and closes the data file. A failure on the
 * way sets the writer's `failed` flag, which makes later appends refuse and makes finishing remove
 * the files.
 */
#include "tablebase/compress.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <utility>

#include "tablebase/check_file.h"

namespace tablebase {

namespace {

void store_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> 8 * i));
}

void store_u32_at(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> 8 * i);
}

// A run value v >= 1 in digits worth 2^k (low) or 2^(k+1) (high) at digit position k: the
// bijective base-2 numeral of v, least significant digit first.
template <typename Emit>
void emit_run_digits(uint64_t value, uint8_t low, uint8_t high, Emit emit) {
  // For 5: odd, so low, leaving 2; even, so high, leaving 0. The digits are worth 1 + 2 * 2 = 5. A
  // value of 0 emits nothing, so a single byte carries no digits.
  while (value) {
    if (value & 1) {
      emit(low);
      value = (value - 1) / 2;
    } else {
      emit(high);
      value = (value - 2) / 2;
    }
  }
}

// Bits are packed from the least significant bit of each byte upward.
struct BitWriter {
  std::vector<uint8_t>& out;
  uint64_t pending = 0;
  int count = 0;

  void put(uint32_t value, int width) {
    // At most 7 bits remain from the call before, so codes of up to 31 bits fit easily. The value
    // must have no bits set above its width, or they would corrupt the next code.
    pending |= uint64_t(value) << count;
    count += width;
    while (count >= 8) {
      out.push_back(uint8_t(pending));
      pending >>= 8;
      count -= 8;
    }
  }
  void pad_to_byte() {
    if (count) out.push_back(uint8_t(pending));
    pending = 0;
    count = 0;
  }
};

uint32_t reverse_bits(uint32_t code, int width) {
  uint32_t reversed = 0;
  for (int i = 0; i < width; ++i) reversed |= (code >> i & 1) << (width - 1 - i);
  return reversed;
}

// Plain Huffman code lengths for the used symbols (at least two).
void build_lengths(const std::vector<std::pair<uint64_t, int>>& used, uint8_t lengths[256]) {
  // Nodes 0..n-1 are the symbols, later ones the merged pairs; the depth of a node is one
  // more than its parent's.
  const size_t n = used.size();
  std::vector<int> parent(2 * n - 1, -1);
  using Item = std::pair<uint64_t, int>;
  // Smallest weight first, equal weights by node number, so the same frequencies always give the
  // same lengths.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (size_t i = 0; i < n; ++i) queue.push({used[i].first, int(i)});
  int next = int(n);
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    parent[a.second] = parent[b.second] = next;
    queue.push({a.first + b.first, next++});
  }
  std::vector<int> depth(2 * n - 1, 0);
  // A merged node is numbered above both its children, so going downward meets each parent before
  // its children; the root, next - 1, keeps depth 0. Weights 1, 1, 2 make node 3 of the first two
  // and root 4, giving lengths 2, 2, 1.
  for (int node = next - 2; node >= 0; --node) depth[node] = depth[parent[node]] + 1;
  for (size_t i = 0; i < n; ++i) lengths[used[i].second] = uint8_t(depth[i]);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Stages

int byte_run_encode(const uint8_t* in, size_t length, uint8_t* out) {
  size_t written = 0;
  for (size_t i = 0; i < length;) {
    const uint8_t x = in[i];
    if (x == BYTE_RUN_LOW || x == BYTE_RUN_HIGH) return -1;
    size_t end = i + 1;
    while (end < length && in[end] == x) ++end;
    // The digits come before their byte and count only its repeats: four equal bytes give low,
    // low, byte, since 3 = 1 + 2.
    emit_run_digits(end - i - 1, BYTE_RUN_LOW, BYTE_RUN_HIGH,
                    [&](uint8_t digit) { out[written++] = digit; });
    out[written++] = x;
    i = end;
  }
  return int(written);
}

uint32_t forward_bwt(const uint8_t* in, size_t length, uint8_t* out, CompressWorkspace& workspace) {
  // The code below reads order[0] without a test, so an empty input has to leave here.
  if (length == 0) return 0;
  const uint32_t n = uint32_t(length);
  // Prefix doubling over cyclic rotations: `order` lists the rotations sorted by their
  // first h bytes, `rank` gives each rotation's class among those prefixes.
  std::vector<uint32_t>& order = workspace.order;
  std::vector<uint32_t>& rank = workspace.rank;
  std::vector<uint32_t>& order_next = workspace.order_next;
  std::vector<uint32_t>& rank_next = workspace.rank_next;
  std::vector<uint32_t>& counts = workspace.counts;
  order.resize(n);
  rank.resize(n);
  order_next.resize(n);
  rank_next.resize(n);

  counts.assign(256, 0);
  for (uint32_t i = 0; i < n; ++i) ++counts[in[i]];
  for (int c = 1; c < 256; ++c) counts[c] += counts[c - 1];
  for (uint32_t i = n; i-- > 0;) order[--counts[in[i]]] = i;
  uint32_t classes = 1;
  rank[order[0]] = 0;
  for (uint32_t i = 1; i < n; ++i) {
    if (in[order[i]] != in[order[i - 1]]) ++classes;
    rank[order[i]] = classes - 1;
  }

  // Stops once all rotations differ, or once h covers a whole rotation. Periodic input such as
  // "abab" never reaches n classes; its equal rotations stay tied, which cannot change `out`
  // because their last bytes are equal too.
  for (uint32_t h = 1; h < n && classes < n; h <<= 1) {
    // Rotations sorted by their second half of 2h bytes, then stably by the first half.
    for (uint32_t i = 0; i < n; ++i)
      order_next[i] = order[i] >= h ? order[i] - h : order[i] + n - h;
    counts.assign(classes, 0);
    for (uint32_t i = 0; i < n; ++i) ++counts[rank[order_next[i]]];
    for (uint32_t c = 1; c < classes; ++c) counts[c] += counts[c - 1];
    // Filling from the back while the counts step down keeps the second-half order inside each
    // class; going forward would reverse it and spoil the sort.
    for (uint32_t i = n; i-- > 0;) order[--counts[rank[order_next[i]]]] = order_next[i];
    auto second = [&](uint32_t r) { return rank[r + h < n ? r + h : r + h - n]; };
    classes = 1;
    rank_next[order[0]] = 0;
    for (uint32_t i = 1; i < n; ++i) {
      const uint32_t a = order[i], b = order[i - 1];
      if (rank[a] != rank[b] || second(a) != second(b)) ++classes;
      // Goes to a second array because later comparisons still need the old ranks.
      rank_next[a] = classes - 1;
    }
    std::swap(rank, rank_next);
  }

  uint32_t primary = 0;
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t start = order[j];
    if (start == 0) primary = j;
    // A rotation's last byte is the one before its start, wrapping round for start 0. For "aba"
    // the sorted starts are 2, 0, 1, so `out` is "baa" and the primary index 1.
    out[j] = in[start ? start - 1 : n - 1];
  }
  return primary;
}

bool mtf_run_encode(const uint8_t* in, size_t length, std::vector<uint8_t>& symbols) {
  uint8_t list[256];
  bool seen[256] = {};
  int list_size = 0;
  for (size_t i = 0; i < length; ++i)
    if (!seen[in[i]]) {
      seen[in[i]] = true;
      list[list_size++] = in[i];
    }
  if (list_size > MAX_MTF_LIST) return false;
  symbols.clear();
  symbols.push_back(uint8_t(list_size));
  symbols.insert(symbols.end(), list, list + list_size);

  auto emit = [&](uint8_t digit) { symbols.push_back(digit); };
  for (size_t i = 0; i < length;) {
    size_t end = i + 1;
    while (end < length && in[end] == in[i]) ++end;
    if (i == 0) {
      // The first value is already at the front and nothing is pending yet: digits alone
      // give the whole run.
      emit_run_digits(end, MTF_RUN_LOW, MTF_RUN_HIGH, emit);
    } else {
      // Never 0: the value of the previous run is at the front, and this run has another value.
      // The list limit keeps the position at 252 or less, clear of the run digits.
      const int position = int(std::find(list, list + list_size, in[i]) - list);
      symbols.push_back(uint8_t(position));
      std::memmove(list + 1, list, size_t(position));
      list[0] = in[i];
      // The position symbol already stands for the first byte of the run, so the digits count the
      // rest. "aabbb" becomes 2, a, b, high, 1, high.
      emit_run_digits(end - i - 1, MTF_RUN_LOW, MTF_RUN_HIGH, emit);
    }
    i = end;
  }
  return true;
}

bool huffman_code_lengths(const uint64_t frequencies[256], int max_length, uint8_t lengths[256]) {
  std::vector<std::pair<uint64_t, int>> used;
  for (int s = 0; s < 256; ++s) {
    lengths[s] = 0;
    if (frequencies[s]) used.push_back({frequencies[s], s});
  }
  // The range of max_length is tested before it is used as a shift. With fewer than used.size()
  // words of that length no prefix code exists, and the loop below could never succeed.
  if (used.size() > size_t(MAX_CODE_ENTRIES) || max_length < 1 || max_length > 31 ||
      (size_t(1) << max_length) < used.size())
    return false;
  if (used.empty()) return true;
  // A tree of one node would give depth 0, which means unused.
  if (used.size() == 1) {
    lengths[used[0].second] = 1;
    return true;
  }
  // Halving the weights (keeping them positive) flattens the tree.  Should that not reach
  // the limit within a few dozen rounds, equal weights give the balanced tree, whose depth
  // fits the limit checked above.
  for (int round = 0;; ++round) {
    build_lengths(used, lengths);
    int longest = 0;
    for (const auto& u : used) longest = std::max<int>(longest, lengths[u.second]);
    if (longest <= max_length) return true;
    // Large weights shrink towards small ones: 1000 and 1 become 501 and 1.
    for (auto& u : used) u.first = round < 40 ? u.first / 2 + 1 : 1;
  }
}

bool huffman_encode(const uint8_t* symbols, size_t count, std::vector<uint8_t>& out) {
  uint64_t frequencies[256] = {};
  for (size_t i = 0; i < count; ++i) ++frequencies[symbols[i]];
  uint8_t lengths[256];
  if (!huffman_code_lengths(frequencies, MAX_CODE_LENGTH, lengths)) return false;

  // Canonical code words in order of (length, symbol), written with their first bit as bit
  // 0 so that the prefix property holds for the decoder's least-significant-first reading.
  std::vector<int> entries;
  for (int s = 0; s < 256; ++s)
    if (lengths[s]) entries.push_back(s);
  std::sort(entries.begin(), entries.end(), [&](int a, int b) {
    return lengths[a] != lengths[b] ? lengths[a] < lengths[b] : a < b;
  });
  uint32_t words[256] = {};
  uint32_t code = 0;
  int previous_length = entries.empty() ? 0 : lengths[entries[0]];
  for (int s : entries) {
    // Lengths 1, 2, 2 give the codes 0, 10, 11: after the first, code is 1, and the shift makes it
    // 10. Sorting by length keeps this shift from being negative.
    code <<= lengths[s] - previous_length;
    previous_length = lengths[s];
    words[s] = reverse_bits(code++, lengths[s]);
  }

  store_u32(out, uint32_t(count));
  out.push_back(uint8_t(entries.size()));
  out.push_back(0);
  out.push_back(0);
  for (int s : entries) {
    out.push_back(uint8_t(s));
    out.push_back(lengths[s]);
  }
  // Writes straight into `out`, so nothing else may append while bits are pending. The code words
  // are padded on their own, which makes the symbols start on a byte boundary; without the last
  // padding the final bits would be lost.
  BitWriter bits{out};
  for (int s : entries) bits.put(words[s], lengths[s]);
  bits.pad_to_byte();
  for (size_t i = 0; i < count; ++i) bits.put(words[symbols[i]], lengths[symbols[i]]);
  bits.pad_to_byte();
  return true;
}

CompressStatus compress_block(const uint8_t* in, size_t length, std::vector<uint8_t>& out,
                              CompressWorkspace& workspace) {
  if (length > BLOCK_SIZE) return CompressStatus::TOO_LONG;
  workspace.runs.resize(length);
  const int runs = byte_run_encode(in, length, workspace.runs.data());
  if (runs < 0) return CompressStatus::RESERVED_VALUE;
  workspace.transformed.resize(size_t(runs));
  const uint32_t primary =
      forward_bwt(workspace.runs.data(), size_t(runs), workspace.transformed.data(), workspace);
  if (!mtf_run_encode(workspace.transformed.data(), size_t(runs), workspace.symbols))
    return CompressStatus::TOO_MANY_VALUES;
  // The decoder takes the symbols into a buffer of one block.
  if (workspace.symbols.size() > BLOCK_SIZE) return CompressStatus::INCOMPRESSIBLE;
  // `out` keeps its old contents on the failures above, but holds an unfinished block if the
  // Huffman stage fails, so use it only after OK.
  out.clear();
  store_u32(out, primary);
  if (!huffman_encode(workspace.symbols.data(), workspace.symbols.size(), out))
    return CompressStatus::TOO_MANY_VALUES;
  return CompressStatus::OK;
}

// ---------------------------------------------------------------------------------------
// Files

std::vector<uint8_t> serialize_chunk_index(uint32_t block_unit, uint32_t high_bits,
                                           const std::vector<uint32_t>& entries) {
  std::vector<uint8_t> bytes(INDEX_MAGIC, INDEX_MAGIC + 4);
  // The mask keeps a large unit out of the top four bits, which belong to high_bits.
  store_u32(bytes, (block_unit & 0x0FFFFFFF) | high_bits << 28);
  store_u32(bytes, 0);
  store_u32(bytes, uint32_t(entries.size()));
  for (uint32_t entry : entries) store_u32(bytes, entry);
  return bytes;
}

bool write_index_file(const char* path, uint32_t block_unit, uint32_t high_bits,
                      const std::vector<uint32_t>& entries) {
  const std::vector<uint8_t> bytes = serialize_chunk_index(block_unit, high_bits, entries);
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

namespace {

// Appends one finished chunk to the data file and records where the next one starts.
bool write_chunk(TotalBaseWriter& writer, const uint8_t* bytes, size_t size) {
  if (size > READ_BUFFER_SIZE || std::fwrite(bytes, 1, size, writer.data_file) != size)
    return false;
  writer.data_size += size;
  // Only the low 32 bits are kept: a chunk starting at 2^32 + 100 is recorded as 100, and the drop
  // from the entry before reveals the wrap. The last entry is the end of the data.
  writer.entries.push_back(uint32_t(writer.data_size));
  return true;
}

bool flush_large_chunk(TotalBaseWriter& writer) {
  // Lets finishing succeed when the last block exactly filled its chunk and nothing is waiting.
  if (writer.blocks_in_chunk == 0) return true;
  const bool ok = write_chunk(writer, writer.chunk.data(), writer.chunk.size());
  writer.blocks_in_chunk = 0;
  writer.chunk.clear();
  return ok;
}

}  // namespace

bool open_totalbase_writer(TotalBaseWriter& writer, const std::string& directory,
                           const std::string& file_name_form, uint32_t block_unit) {
  if (writer.data_file) std::fclose(writer.data_file);
  writer = TotalBaseWriter{};
  // Stays set until the data file is open, so a writer whose opening failed refuses every block.
  writer.failed = true;
  if (block_unit != SMALL_BLOCK_UNIT && block_unit != LARGE_BLOCK_UNIT) return false;
  writer.block_unit = block_unit;
  writer.index_path = totalbase_index_path(directory, file_name_form);
  writer.data_path = totalbase_data_path(directory, file_name_form);
  writer.check_path = totalbase_check_path(directory, file_name_form);
  writer.ending = file_name_form;
  writer.data_file = std::fopen(writer.data_path.c_str(), "wb");
  if (!writer.data_file) return false;
  writer.entries.push_back(0);
  writer.failed = false;
  return true;
}

bool append_compressed_block(TotalBaseWriter& writer, const uint8_t* block, size_t size,
                             size_t length) {
  // A block out of order or of a bad length spoils the whole writer, not just this call: nothing
  // can follow a short block, since positions are found by dividing by the block size.
  if (writer.failed || writer.short_block_seen || length == 0 || length > BLOCK_SIZE) {
    writer.failed = true;
    return false;
  }
  writer.short_block_seen = length < BLOCK_SIZE;
  writer.positions += length;
  // Taken over the compressed block alone; the directory of a large chunk is not covered.
  writer.block_crcs.push_back(crc32(block, size));
  bool ok;
  if (writer.block_unit == SMALL_BLOCK_UNIT) {
    ok = write_chunk(writer, block, size);
  } else {
    // A chunk of sixteen blocks: the directory of 8-byte entries, then the blocks.  Slots
    // of a short last chunk keep offset 0, which no block can have.
    if (writer.blocks_in_chunk == 0) writer.chunk.assign(CHUNK_DIRECTORY_BYTES, 0);
    ok = writer.chunk.size() + size <= READ_BUFFER_SIZE;
    if (ok) {
      // The offset is the chunk's size before the insert, so the two lines cannot be swapped. The
      // first block gets CHUNK_DIRECTORY_BYTES. The upper four bytes of the 8-byte entry stay
      // zero.
      store_u32_at(writer.chunk.data() + 8 * writer.blocks_in_chunk, uint32_t(writer.chunk.size()));
      writer.chunk.insert(writer.chunk.end(), block, block + size);
      if (++writer.blocks_in_chunk == BLOCKS_PER_LARGE_CHUNK) ok = flush_large_chunk(writer);
    }
  }
  writer.failed = !ok;
  return ok;
}

CompressStatus write_totalbase_block(TotalBaseWriter& writer, const uint8_t* bytes, size_t length) {
  const CompressStatus status = compress_block(bytes, length, writer.compressed, writer.workspace);
  if (status != CompressStatus::OK) {
    // Leaving one block out would shift all later positions, so the writer cannot go on.
    writer.failed = true;
    return status;
  }
  if (!append_compressed_block(writer, writer.compressed.data(), writer.compressed.size(), length))
    return CompressStatus::WRITE_FAILED;
  return CompressStatus::OK;
}

// Call it once per open: without an open data file it takes the failure path, which removes the
// files at the writer's paths.
bool finish_totalbase_writer(TotalBaseWriter& writer) {
  bool ok = !writer.failed && writer.data_file;
  if (ok && writer.block_unit == LARGE_BLOCK_UNIT) ok = flush_large_chunk(writer);
  if (writer.data_file && std::fclose(writer.data_file) != 0) ok = false;
  writer.data_file = nullptr;
  // The reader recovers offsets past 4 GB from at most eight decreasing entries.
  int wraps = 0;
  for (size_t j = 1; j < writer.entries.size(); ++j)
    wraps += writer.entries[j] < writer.entries[j - 1];
  // Two entries mean at least one chunk, so a TotalBase without any blocks fails.
  ok = ok && writer.entries.size() >= 2 && wraps <= MAX_WRAP_POINTS;
  if (ok) {
    const std::vector<uint8_t> index = serialize_chunk_index(writer.block_unit, 0, writer.entries);
    // The index CRC holds only while write_index_file below gets the same unit, high bits and
    // entries as were serialized here.
    const TotalBaseChecks checks{writer.data_size, crc32(index.data(), index.size()), writer.block_crcs,
                                 writer.ending, writer.positions};
    ok = write_index_file(writer.index_path.c_str(), writer.block_unit, 0, writer.entries) &&
         write_check_file(writer.check_path, checks);
  }
  // The paths are empty when the writer was never opened or its block unit was refused. Removing a
  // file that does not exist merely fails, and that is ignored.
  if (!ok && !writer.data_path.empty()) {
    std::remove(writer.index_path.c_str());
    std::remove(writer.data_path.c_str());
    std::remove(writer.check_path.c_str());
  }
  writer.failed = !ok;
  return ok;
}

bool write_totalbase(const std::string& directory, const std::string& file_name_form,
                     const uint8_t* bytes, uint64_t size, uint32_t block_unit) {
  TotalBaseWriter writer;
  if (!open_totalbase_writer(writer, directory, file_name_form, block_unit)) return false;
  for (uint64_t start = 0; start < size; start += BLOCK_SIZE) {
    // Only the last block can be short: 150000 bytes give 65536, 65536 and 18928.
    const size_t length = size_t(std::min<uint64_t>(BLOCK_SIZE, size - start));
    // Leaves the loop rather than the function, because finishing still has to close the data file
    // and remove it.
    if (write_totalbase_block(writer, bytes + start, length) != CompressStatus::OK) break;
  }
  return finish_totalbase_writer(writer);
}

}  // namespace tablebase
