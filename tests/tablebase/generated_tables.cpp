#include "generated_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "board/types.h"
#include "tablebase/generator/endgame_output.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/probe.h"

namespace tb_test {

using namespace tablebase::gen;

GeneratedTables::GeneratedTables(const std::vector<std::string>& endings, uint32_t block_unit) {
  std::vector<Material> wanted;
  for (const std::string& e : endings) {
    Material m;
    EXPECT_TRUE(parse_material(e, m)) << e;
    wanted.push_back(m);
  }
  solve_endings(set, wanted, 4, nullptr);
  totalbase_dir = dir.path + "/total";
  triplebase_dir = dir.path + "/triple";
  for (const auto& table : set.tables) {
    const Material& m = table->space.material;
    // The TripleBase probe resolves captures and queen promotions through other tables; a
    // TotalBase probe reads only its own.
    const bool asked = men(m) == 3 || std::find(wanted.begin(), wanted.end(), m) != wanted.end() ||
                       std::find(wanted.begin(), wanted.end(), colour_flipped(m)) != wanted.end();
    std::vector<WrittenFile> written;
    std::string error;
    if (asked) {
      EXPECT_TRUE(write_totalbase_tables(set, *table, totalbase_dir, block_unit, written, error)) << error;
    }
    EXPECT_TRUE(write_triplebase_tables(set, *table, triplebase_dir, 256, written, error)) << error;
  }
  install();
}

void GeneratedTables::install() const {
  testing::internal::CaptureStdout();
  tablebase::init_tablebases();
  tablebase::register_totalbase_directories(totalbase_dir);
  tablebase::load_triplebases(triplebase_dir);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
}

void set_from_board(board::Position& p, const EndgameBoard& b) {
  std::vector<PlacedPiece> pieces = {{board::W_KING, b.king[WHITE_SIDE]}, {board::B_KING, b.king[BLACK_SIDE]}};
  for (int i = 0; i < b.count; ++i) {
    int code = b.code[i];
    if (gen_kind(code) == GEN_BISHOP && board::is_dark(b.square[i])) code += 1;
    pieces.push_back({code, b.square[i]});
  }
  set_pieces(p, pieces, b.side == WHITE_SIDE);
}

int expected_totalbase(uint8_t v) { return totalbase_byte(v); }

int expected_triplebase(uint8_t v) { return 2 - triplebase_byte(v); }

}  // namespace tb_test
