// The d command: a diagnostic view of the position for people at a terminal.
#include <cinttypes>

#include "io/output.h"
#include "shell/commands.h"
#include "shell/fen_text.h"
#include "shell/position_command.h"

namespace shell {

void print_board_command(const board::Position& p) {
  io::uci_print("   a b c d e f g h\n");
  for (int rank = 7; rank >= 0; --rank) {
    char row[] = " 1 . . . . . . . .\n";
    row[1] = char('1' + rank);
    for (int file = 0; file < 8; ++file)
      row[3 + 2 * file] = piece_letter(p.board[board::make_square(file, rank)]);
    io::uci_print("%s", row);
  }
  io::uci_print("Fen: %s\n", fen_of(p, game_fullmove_number).c_str());
  io::uci_print("Key: %016" PRIX64 "\n", p.state->key);
}

}  // namespace shell
