// TotalBase files with any contents: a damaged index file must keep the TotalBase from being
// registered, a damaged data file must make a probe report no information, and nothing may
// read or write outside its buffers.  Every value a probe does return is a win, a draw or a
// loss in some number of moves, and every root move the tables rank is a move of the position.
//
// Input: one byte choosing the file name (and so the pieces), one byte of mode, four bytes of
// piece squares, a little-endian 32-bit length of the index file, the index file, then the
// data file.  Mode bit 0 writes a check file made from these files (so that the data reach
// the decoder through the checks); bit 1 then flips one byte of the data file, which the
// checks must catch.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/score_range.h"
#include "fuzz_support.h"
#include "shell/main_position.h"
#include "tablebase/block_cache.h"
#include "tablebase/check_file.h"
#include "tablebase/naming.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"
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
constexpr size_t HEADER_BYTES = 2 + SQUARE_BYTES + 4;
// A stored value is one byte: 1 win, 2 draw, 3 + n a loss in n moves.
constexpr int LARGEST_VALUE = 255;

bool is_generated_move(const board::Position& p, board::Move move) {
  board::ScoredMove moves[board::MAX_MOVES];
  board::generate_all(p, moves);
  for (const board::ScoredMove* m = moves; *m; ++m)
    if ((*m & board::MOVE_MASK) == move) return true;
  return false;
}

// The check file of the files as they are, when their blocks can be located at all.
void write_check_file_for(const std::string& directory, const char* name, const uint8_t* index, size_t index_length,
                          size_t data_length) {
  tablebase::ChunkIndex parsed;
  if (tablebase::parse_chunk_index(index, index_length, parsed) != tablebase::IndexStatus::OK) return;
  FILE* data = tablebase::open_data_file((directory + "/COMP." + name).c_str());
  static std::vector<uint8_t> read_buffer(tablebase::READ_BUFFER_SIZE);
  tablebase::TotalBaseChecks checks;
  char internal[tablebase::INTERNAL_NAME_SIZE];
  uint8_t codes[tablebase::MAX_SLOTS];
  const bool named = tablebase::totalbase_name_to_codes(name, internal) &&
                     tablebase::internal_name_to_slot_codes(internal, codes);
  const uint64_t blocks = named ? (tablebase::make_totalbase_shape(codes).size + tablebase::BLOCK_SIZE - 1) /
                                      tablebase::BLOCK_SIZE
                                : 0;
  const bool computed =
      data && named && tablebase::compute_block_crcs(data, parsed, blocks, read_buffer.data(), checks.block_crcs);
  tablebase::close_data_file(data);
  if (!computed) return;
  checks.data_size = data_length;
  checks.index_crc = tablebase::crc32(index, index_length);
  tablebase::write_check_file(tablebase::totalbase_check_path(directory, name), checks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  if (size < HEADER_BYTES) return 0;
  const Table& table = TABLES[data[0] % std::size(TABLES)];
  const uint8_t mode = data[1];
  const uint8_t* squares = data + 2;
  const uint8_t* length_bytes = data + 2 + SQUARE_BYTES;
  const size_t rest = size - HEADER_BYTES;
  const size_t index_length =
      std::min<size_t>(rest, length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16 |
                                 size_t(length_bytes[3]) << 24);
  const uint8_t* index = data + HEADER_BYTES;
  const size_t data_length = rest - index_length;
  const std::string& directory = fuzz::scratch_directory();
  const std::string data_path = directory + "/COMP." + table.name;
  std::remove(tablebase::totalbase_check_path(directory, table.name).c_str());
  if (!fuzz::write_file(directory + "/iCOMP." + table.name, index, index_length) ||
      !fuzz::write_file(data_path, index + index_length, data_length))
    fuzz::report_fault("cannot write the scratch files");
  if (mode & 1) write_check_file_for(directory, table.name, index, index_length, data_length);
  if ((mode & 2) && data_length) {
    std::vector<uint8_t> damaged(index + index_length, index + rest);
    damaged[(size_t(mode) * 257) % data_length] ^= 0x10;
    fuzz::write_file(data_path, damaged.data(), damaged.size());
  }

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
    for (tablebase::RootScores scores : {tablebase::RootScores::BEST_EXACT, tablebase::RootScores::ALL_EXACT}) {
      tablebase::RootRanking ranking;
      if (!tablebase::rank_root_moves(p, scores, ranking)) continue;
      board::compute_attacks(p);
      FUZZ_CHECK(ranking.count > 0);
      for (int i = 0; i < ranking.count; ++i) {
        FUZZ_CHECK(is_generated_move(p, ranking.moves[i].move));
        FUZZ_CHECK(std::abs(ranking.moves[i].score) < board::MATE);
      }
    }
  }
  return 0;
}
