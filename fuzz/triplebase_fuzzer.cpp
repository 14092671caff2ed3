// TripleBase files with any contents: the loader must refuse what does not fit the file's
// name, and every table it accepts must answer each probe with win, draw or loss without
// reading outside its data.
//
// Input: one byte choosing the file name (and so the pieces), four bytes of piece squares,
// then the file's contents.
#include <string>

#include "board/attacks.h"
#include "fuzz_support.h"
#include "shell/main_position.h"
#include "tablebase/probe.h"
#include "tablebase/triplebase.h"

namespace {

struct Table {
  const char* name;    // the file is TRIPLE.<name>
  const char* pieces;  // besides the kings, as FEN letters
};
constexpr Table TABLES[] = {
    {"Kwq", "Q"}, {"Kbq", "q"}, {"Kwp", "P"}, {"Kbp", "p"}, {"Kwqbr", "Qr"}, {"Kwrbq", "Rq"},
};
constexpr size_t SQUARE_BYTES = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  if (size < 1 + SQUARE_BYTES) return 0;
  const Table& table = TABLES[data[0] % std::size(TABLES)];
  const uint8_t* squares = data + 1;
  const std::string& directory = fuzz::scratch_directory();
  if (!fuzz::write_file(directory + "/TRIPLE." + table.name, data + 1 + SQUARE_BYTES,
                        size - 1 - SQUARE_BYTES))
    fuzz::report_fault("cannot write the scratch file");

  tablebase::init_triplebases();
  if (!tablebase::load_triplebase_file(table.name, directory)) return 0;
  tablebase::triplebases_loaded = true;
  tablebase::triplebase_eval_allowed = true;

  const tablebase::TripleBaseRecord& record = tablebase::triplebase_records.back();
  const uint64_t last = record.one_value ? 0 : record.positions - 1;
  for (uint64_t position : {uint64_t(0), last / 2, last, uint64_t(squares[0]) * 4099 % (last + 1)}) {
    const int value = tablebase::triplebase_block_value(record, position);
    FUZZ_CHECK(value >= 1 && value <= 3);
  }
  // Probes through the position, as the evaluation makes them, with either side to move.
  for (bool black_to_move : {false, true}) {
    if (!fuzz::set_up_material(table.pieces, squares, SQUARE_BYTES, black_to_move)) continue;
    board::Position& p = shell::main_position;
    int value = 0;
    if (tablebase::probe_triplebase_table(p, value)) FUZZ_CHECK(value >= -1 && value <= 1);
    board::compute_attacks(p);
    if (tablebase::probe_triplebase(p, value)) FUZZ_CHECK(value >= -1 && value <= 1);
  }
  return 0;
}
