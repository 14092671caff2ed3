#include "tb_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "../support/board_tables.h"
#include "board/setup.h"
#include "shell/position_command.h"

namespace tb_test {

namespace {

// The tables set-up and make-move read, built once as the engine's start-up builds them.
::testing::Environment* const board_tables =
    ::testing::AddGlobalTestEnvironment(new test_support::BoardTablesEnvironment);

}  // namespace

void set_fen(board::Position& p, const char* fen) { shell::read_fen(p, fen); }

void set_pieces(board::Position& p, const std::vector<PlacedPiece>& pieces, bool white_to_move) {
  // As clear_position, but only the entries a probe reads before it writes them: the tests
  // set up millions of positions.
  std::memset(p.board, 0, sizeof p.board);
  std::memset(p.state_stack, 0, 2 * sizeof(board::PositionState));
  p.state = p.state_stack + 1;
  p.ply = 0;
  p.key_count = 0;
  for (const PlacedPiece& piece : pieces) p.board[piece.square] = uint8_t(piece.code);
  p.white_to_move = white_to_move;
  p.state->castling = 0;
  p.state->ep_square = 0;
  p.state->rule50 = 0;
  board::setup_position(p);
}

std::vector<uint8_t> earlier_format_check_file(const tablebase::TotalBaseChecks& checks) {
  std::vector<uint8_t> bytes(tablebase::CHECK_MAGIC, tablebase::CHECK_MAGIC + 4);
  auto store = [&bytes](uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(uint8_t(value >> 8 * i));
  };
  store(tablebase::UNNAMED_CHECK_FORMAT, 4);
  store(checks.data_size, 8);
  store(checks.index_crc, 4);
  store(checks.block_crcs.size(), 4);
  for (uint32_t crc : checks.block_crcs) store(crc, 4);
  store(tablebase::crc32(bytes.data(), bytes.size()), 4);
  return bytes;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-tbx-XXXXXX").string();
  if (mkdtemp(pattern.data())) path = pattern;
}

TempDir::~TempDir() {
  if (!path.empty()) std::filesystem::remove_all(path);
}

}  // namespace tb_test
