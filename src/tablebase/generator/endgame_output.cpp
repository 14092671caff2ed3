/*
 * Turns solved endings into the bytes of tablebase files. A table's name is first matched to a
 * shape and a side to move, then one walk over the nodes gives each symmetric image of a matching
 * position its number. Two callers hang on that walk: one stores a byte at each number, the other
 * narrows a mask of permitted classes. The file writers save the finished array and report what
 * they wrote. The batch driver runs them on several threads, which read the solved set together
 * without a lock, so the set must not change meanwhile.
 */
#include "tablebase/generator/endgame_output.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tablebase/check_file.h"
#include "tablebase/compress.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/generator/triplebase_encoder.h"
#include "tablebase/indexing.h"
#include "tablebase/naming.h"

namespace tablebase::gen {

namespace {

constexpr const char* BLOCKED_PAIR_NAME = "Z";

// The material's piece codes as the side to move sees them (its own pieces upper case), in
// name order.
std::vector<uint8_t> codes_seen_by(const Material& m, int side) {
  std::vector<uint8_t> codes;
  // Bit 3 of a code is the colour, so the exclusive or with 8 swaps the sides when Black is to
  // move: in KQKR Black's rook becomes an own piece and White's queen an enemy one.
  for (int i = 0; i < m.count; ++i) codes.push_back(uint8_t(side == WHITE_SIDE ? m.code[i] : m.code[i] ^ 8));
  // Own pieces go first, and within a colour the higher piece number; with Black to move in KQKR
  // this gives Rq.
  std::stable_sort(codes.begin(), codes.end(), [](uint8_t a, uint8_t b) {
    if ((a >> 3) != (b >> 3)) return (a >> 3) < (b >> 3);
    return (a & 7) > (b & 7);
  });
  return codes;
}

std::string name_seen_by(const Material& m, int side) {
  uint8_t codes[MAX_SLOTS] = {0, 0, 0, 0};
  const std::vector<uint8_t> seen = codes_seen_by(m, side);
  std::copy(seen.begin(), seen.end(), codes);
  return internal_name_text(codes);
}

bool is_blocked_pair_material(const Material& m) {
  return m.count == 2 && m.code[0] == GEN_PAWN && m.code[1] == (GEN_PAWN | 8);
}

struct TableJob {
  TableShape shape;
  bool blocked_pair = false;
  int side = WHITE_SIDE;  // the side to move of the table's positions (ignored for Z)
};

// Works out the shape from the name, then checks that the name belongs to this table's material.
// False for a name that has no slot codes or fits neither side to move, and for Z with any
// material other than one pawn each.
bool prepare(const SolvedTable& table, const std::string& name, bool triple, TableJob& job) {
  const Material& m = table.space.material;
  char internal[INTERNAL_NAME_SIZE] = {0, 0, 0, 0};
  std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), INTERNAL_NAME_SIZE), internal);
  uint8_t codes[MAX_SLOTS];
  if (!internal_name_to_slot_codes(internal, codes)) return false;
  job.shape = triple ? make_triplebase_shape(codes) : make_totalbase_shape(codes);
  if (name == BLOCKED_PAIR_NAME) {
    job.blocked_pair = true;
    return is_blocked_pair_material(m);
  }
  // White is tried first. In a symmetric material both sides give the same name, and White's nodes
  // are enough because the colour mirror of a Black to move position is a White to move one.
  for (int side : {WHITE_SIDE, BLACK_SIDE})
    if (name_seen_by(m, side) == name) {
      job.side = side;
      return true;
    }
  return false;
}

// Calls visit(number, payload) for every position number a node's images take in the table,
// the payload being what payload_of(node's board, value) gives once per node.  False when a
// board of the table cannot be numbered (a generator fault) or visit refuses.
template <class Payload, class Visit>
bool for_each_number(const SolvedTable& table, const TableJob& job, bool triple,
                     Payload&& payload_of, Visit&& visit) {
  const NodeSpace& space = table.space;
  EndgameBoard images[8];
  for (uint64_t node = 0; node < space.count; ++node) {
    const uint8_t v = table.value[node];
    if (v == VALUE_ILLEGAL) continue;
    const EndgameBoard b = board_of(space, node);
    int squares[MAX_SLOTS] = {0, 0, 0, 0};
    if (job.blocked_pair) {
      // Squares count eight to a rank, so a White pawn on e4 (28) is kept only with the Black pawn
      // on e5 (36).
      if (b.square[1] != b.square[0] + 8) continue;
    } else if (b.side != job.side) {
      continue;
    }
    const uint8_t payload = payload_of(b, v);
    const int n = symmetric_images(space, b, images);
    for (int k = 0; k < n; ++k) {
      const EndgameBoard& image = images[k];
      if (job.blocked_pair) {
        squares[0] = image.square[0];
      } else {
        // Each slot takes the first piece of its code not yet placed.
        bool placed[MAX_GEN_PIECES] = {false, false, false};
        for (int slot = 0; slot < MAX_SLOTS; ++slot) {
          if (job.shape.codes[slot] == CODE_NONE) continue;
          int found = -1;
          for (int i = 0; i < image.count && found < 0; ++i) {
            // Slot codes are written from the mover's point of view, so with Black to move the
            // colour bit is flipped before comparing.
            const int seen = image.side == WHITE_SIDE ? image.code[i] : image.code[i] ^ 8;
            if (!placed[i] && seen == job.shape.codes[slot]) found = i;
          }
          if (found < 0) return false;
          // Marking the piece keeps a second slot of the same code from taking it again: two rooks
          // fill two slots with their two squares.
          placed[found] = true;
          squares[slot] = image.square[found];
        }
      }
      const int stm = image.side;
      uint64_t number = 0;
      const bool ok =
          triple ? triplebase_position_number(job.shape, squares, image.king[stm], image.king[stm ^ 1],
                                              stm == BLACK_SIDE, number)
                 : totalbase_position_number(job.shape, squares, image.king[stm], image.king[stm ^ 1],
                                             stm == BLACK_SIDE, number);
      // The range check matters because the visitors index their arrays by number without a check
      // of their own.
      if (!ok || number >= job.shape.size) return false;
      if (!visit(number, payload)) return false;
    }
  }
  return true;
}

// The best class the side to move reaches by a capture (a capturing pawn becoming a queen):
// the engine's probe looks at those moves itself before it reads the table.
uint8_t best_capture_class(const EndgameSet& set, const EndgameBoard& b) {
  EndgameMove moves[MAX_GEN_MOVES];
  EndgameBoard after[MAX_GEN_MOVES];
  const int n = generate_moves(b, moves, after, true);
  int best = -1;
  for (int k = 0; k < n; ++k) {
    if (moves[k].captured < 0) continue;
    if (moves[k].promotion && moves[k].promotion != GEN_QUEEN) continue;
    // Unless only bare kings remain, the capture leads to a smaller material whose table must
    // already be in the set; lookup_value aborts otherwise.
    const uint8_t v = value_for_mover(lookup_value(set, after[k]));
    const int goodness = 3 - triplebase_byte(v);  // 2 win, 1 draw, 0 loss
    best = std::max(best, goodness);
  }
  return best < 0 ? 0 : uint8_t(3 - best);
}

std::string subdirectory(const std::string& root, const Material& m, bool blocked_pair) {
  return root + "/" + (blocked_pair ? std::string("Z") : std::to_string(men(m)));
}

}  // namespace

std::vector<std::string> table_names(const Material& m) {
  std::vector<std::string> names{name_seen_by(m, WHITE_SIDE)};
  if (!(colour_flipped(m) == m)) names.push_back(name_seen_by(m, BLACK_SIDE));
  // With one pawn on each side the list is Pp and Z, as the two sides to move share one name.
  if (is_blocked_pair_material(m)) names.push_back(BLOCKED_PAIR_NAME);
  return names;
}

std::string triplebase_file_name(const std::string& internal_name) {
  std::string name = "K";
  for (char c : internal_name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::strchr("PNBRQpnbrq", c)) return internal_name;
    // Own pieces, upper case, count as white whoever is to move: Rq gives Kwrbq.
    name += std::isupper(u) ? 'w' : 'b';
    name += char(std::tolower(u));
  }
  return name;
}

bool totalbase_bytes(const EndgameSet&, const SolvedTable& table, const std::string& name,
                     std::vector<uint8_t>& bytes) {
  TableJob job;
  if (!prepare(table, name, false, job)) return false;
  // 0 marks a number not written yet. That works because nodes without a legal position are
  // skipped and totalbase_byte gives 0 for nothing else.
  bytes.assign(job.shape.size, 0);
  return for_each_number(
      table, job, false, [](const EndgameBoard&, uint8_t v) { return totalbase_byte(v); },
      [&](uint64_t number, uint8_t byte) {
        // Several images, or boards of different nodes, may share a number; they must agree on the
        // byte, else the table would answer wrongly for one of them.
        if (bytes[number] && bytes[number] != byte) return false;
        bytes[number] = byte;
        return true;
      });
}

bool triplebase_allowed(const EndgameSet& set, const SolvedTable& table,
                        const std::string& name, std::vector<uint8_t>& allowed) {
  TableJob job;
  if (!prepare(table, name, true, job)) return false;
  // Numbers that no position reaches keep ALLOW_ANY, which leaves the encoder free to store
  // whatever suits it there.
  allowed.assign(job.shape.size, ALLOW_ANY);
  // A class reached by a capture need not be stored: any class up to it will do.
  auto mask_of = [&](const EndgameBoard& b, uint8_t v) {
    const uint8_t own = triplebase_byte(v);
    // A win by capture allows every class, a draw by capture allows draw or loss. A loss is left
    // out because no class lies below it, which also spares the move generation.
    if (own != 3 && best_capture_class(set, b) == own) return own == 1 ? ALLOW_ANY : uint8_t(ALLOW_DRAW | ALLOW_LOSS);
    return uint8_t(1 << (own - 1));
  };
  return for_each_number(table, job, true, mask_of, [&](uint64_t number, uint8_t mask) {
    // Each position narrows the mask: a win only (1) meeting a draw only (2) leaves 0, no class
    // suits both, and the walk stops.
    allowed[number] &= mask;
    return allowed[number] != 0;
  });
}

bool write_totalbase_table(const EndgameSet& set, const SolvedTable& table, const std::string& name,
                           const std::string& root, uint32_t block_unit,
                           std::vector<WrittenFile>& written, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!totalbase_bytes(set, table, name, bytes)) {
    error = "positions of " + name + " could not be numbered consistently";
    return false;
  }
  const std::string dir = subdirectory(root, table.space.material, name == BLOCKED_PAIR_NAME);
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  char internal[INTERNAL_NAME_SIZE] = {0, 0, 0, 0};
  std::copy(name.begin(), name.end(), internal);
  uint8_t codes[MAX_SLOTS];
  // The result can be ignored because totalbase_bytes has already converted this name
  // successfully.
  internal_name_to_slot_codes(internal, codes);
  const std::string form = file_name_form(codes);
  // A unit given by the caller wins. Otherwise the comparison is strict, so a table of exactly
  // BLOCKS_PER_LARGE_CHUNK blocks keeps the small unit.
  const uint32_t unit = block_unit ? block_unit
                        : bytes.size() > uint64_t(BLOCKS_PER_LARGE_CHUNK) * BLOCK_SIZE ? LARGE_BLOCK_UNIT
                                                                                  : SMALL_BLOCK_UNIT;
  if (!write_totalbase(dir, form, bytes.data(), bytes.size(), unit)) {
    error = "cannot write the TotalBase files of " + form + " in " + dir;
    return false;
  }
  for (const std::string& path :
       {totalbase_data_path(dir, form), totalbase_index_path(dir, form), totalbase_check_path(dir, form)})
    written.push_back({path, std::filesystem::file_size(path), form});
  return true;
}

bool write_triplebase_table(const EndgameSet& set, const SolvedTable& table, const std::string& name,
                            const std::string& root, uint16_t block_size,
                            std::vector<WrittenFile>& written, std::string& error) {
  std::vector<uint8_t> allowed;
  if (!triplebase_allowed(set, table, name, allowed)) {
    error = "positions of " + name + " could not be numbered consistently";
    return false;
  }
  TripleBaseImage image;
  if (!encode_triplebase(allowed, block_size, image)) {
    error = "no class fits a position of " + name;
    return false;
  }
  const std::string dir = subdirectory(root, table.space.material, name == BLOCKED_PAIR_NAME);
  // An error here is not reported by itself; if the directory is missing, opening the file below
  // fails and gives the message.
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::string file = triplebase_file_name(name);
  const std::string path = dir + "/TRIPLE." + file;
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out && std::fwrite(image.bytes.data(), 1, image.bytes.size(), out) == image.bytes.size();
  // Buffered data may be written out only on closing, so a failed close counts as a failed write.
  // Testing out first keeps a null pointer away from fclose.
  if (out && std::fclose(out) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path;
    return false;
  }
  written.push_back({path, image.bytes.size(), file});
  return true;
}

bool write_endings(const EndgameSet& set, const std::vector<const SolvedTable*>& totalbases,
                   const std::vector<const SolvedTable*>& triplebases, const OutputOptions& options,
                   int threads, std::vector<WrittenFile>& written, std::string& error,
                   const ProgressSink& progress) {
  // One job per file; the largest tables first, so that no worker is left with a long one.
  struct Job {
    // Borrowed from the caller's lists; the tables must live until all workers are joined.
    const SolvedTable* table;
    std::string name;
    bool triple;
  };
  std::vector<Job> jobs;
  for (bool triple : {false, true})
    for (const SolvedTable* t : triple ? triplebases : totalbases)
      for (const std::string& name : table_names(t->space.material)) jobs.push_back({t, name, triple});
  // Node count stands for the work: KPKR has 16,777,216 nodes and goes ahead of KQKR with
  // 5,242,880. Equal counts keep their order, TotalBase before TripleBase.
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.table->space.count > b.table->space.count; });

  std::atomic<size_t> next{0}, done{0};
  std::mutex lock;  // guards written, error and the progress sink
  bool failed = false;
  auto worker = [&] {
    for (size_t j; (j = next.fetch_add(1)) < jobs.size();) {
      const Job& job = jobs[j];
      std::vector<WrittenFile> files;
      std::string why;
      const bool ok = job.triple ? write_triplebase_table(set, *job.table, job.name, options.triplebase_root,
                                                          options.triple_block_size, files, why)
                                 : write_totalbase_table(set, *job.table, job.name, options.totalbase_root,
                                                         options.block_unit, files, why);
      // Taken only after the files are written, so the slow work runs side by side and just the
      // bookkeeping waits.
      std::lock_guard<std::mutex> guard(lock);
      // The first failure keeps its message; the remaining jobs still run.
      if (!ok && !failed) failed = true, error = why;
      ++done;
      for (const WrittenFile& f : files) {
        written.push_back(f);
        if (!progress) continue;
        char line[64];
        std::snprintf(line, sizeof line, "[%zu/%zu] wrote ", done.load(), jobs.size());
        progress(line + f.path + " (" + std::to_string(f.bytes) + " bytes)");
      }
    }
  };
  std::vector<std::thread> pool;
  // The calling thread is a worker too, so a count of four starts three more and a count of 1 or
  // less starts none.
  for (int w = 1; w < threads; ++w) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  return !failed;
}

}  // namespace tablebase::gen
