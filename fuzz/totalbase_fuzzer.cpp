// TotalBase files with any contents: a damaged index file must leave the TotalBase unusable,
// a damaged data file must make a probe report no information, and nothing may read or
// write outside its buffers.  Every value a probe does return is a win, a draw or a loss in
// some number of moves.
//
// Input: one byte choosing the file name (and so the pieces), four bytes of piece squares,
// a little-endian 32-bit length of the index file, the index file, then the data file.
#include <string>

#include "board/attacks.h"
#include "board/movegen.h"
#include "fuzz_support.h"
#include "shell/main_position.h"
#include "tablebase/block_cache.h"
#include "tablebase/probe.h"
#include "tablebase/totalbase_registry.h"

namespace {

struct Table {
  const char* name;    // files iCOMP.<name> and COMP.<name>
  const char* pieces;  // besides the kings, as FEN letters
};
constexpr Table TABLES[] = {
    {"KQK", "Q"}, {"KRK", "R"}, {"KPK", "P"}, {"KKP", "p"}, {"KQKR", "Qr"}, {"KRKQ", "Rq"},
};
constexpr size_t SQUARE_BYTES = 4;
constexpr size_t HEADER_BYTES = 1 + SQUARE_BYTES + 4;
// A stored value is one byte: 1 win, 2 draw, 3 + n a loss in n moves.
constexpr int LARGEST_VALUE = 255;

bool is_generated_move(const board::Position& p, board::Move move) {
  board::ScoredMove moves[board::MAX_MOVES];
  board::generate_all(p, moves);
  for (const board::ScoredMove* m = moves; *m; ++m)
    if ((*m & board::MOVE_MASK) == move) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  if (size < HEADER_BYTES) return 0;
  const Table& table = TABLES[data[0] % std::size(TABLES)];
  const uint8_t* squares = data + 1;
  const uint8_t* length_bytes = data + 1 + SQUARE_BYTES;
  const size_t rest = size - HEADER_BYTES;
  const size_t index_length =
      std::min<size_t>(rest, length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16 |
                                 size_t(length_bytes[3]) << 24);
  const uint8_t* index = data + HEADER_BYTES;
  const std::string& directory = fuzz::scratch_directory();
  if (!fuzz::write_file(directory + "/iCOMP." + table.name, index, index_length) ||
      !fuzz::write_file(directory + "/COMP." + table.name, index + index_length, rest - index_length))
    fuzz::report_fault("cannot write the scratch files");

  tablebase::init_totalbases();
  if (!tablebase::register_totalbase_file(table.name, directory)) return 0;

  tablebase::TotalBaseRecord& record = tablebase::totalbase_registry.back();
  const uint64_t size_in_positions = record.shape.size;
  for (uint64_t position : {uint64_t(0), size_in_positions / 2, size_in_positions - 1}) {
    const uint8_t* block = tablebase::fetch_block(record, position);
    if (block) (void)*(volatile const uint8_t*)(block + position % tablebase::BLOCK_SIZE);
  }
  for (bool black_to_move : {false, true}) {
    if (!fuzz::set_up_material(table.pieces, squares, SQUARE_BYTES, black_to_move)) continue;
    board::Position& p = shell::main_position;
    board::compute_attacks(p);
    int value = 0;
    if (tablebase::probe_totalbase(p, value)) FUZZ_CHECK(value >= 1 && value <= LARGEST_VALUE);
    board::Move move = 0;
    int distance = 0;
    if (tablebase::totalbase_best_move(p, move, distance)) {
      board::compute_attacks(p);
      FUZZ_CHECK(is_generated_move(p, move));
    }
  }
  return 0;
}
