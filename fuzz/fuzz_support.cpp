/*
 * Runs the engine inside a fuzz process and builds its inputs. start_engine must come first: it
 * installs the handler that turns a fatal error into FatalExit, which set_up_material catches to
 * report a refused position. Faults go to stderr, since standard output is discarded.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/output.h"
#include "shell/command_loop.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/options.h"
#include "shell/position_command.h"
#include "shell/search_poll.h"
#include "shell/tablebase_calls.h"

namespace fuzz {

namespace {

[[noreturn]] void throw_fatal_exit(int /*status*/) { throw FatalExit{}; }

// Flushing first sends text already buffered to the old output. Redirecting the descriptor itself
// also covers writes that bypass stdio; if /dev/null cannot be opened, output stays as it was.
void discard_standard_output() {
  std::fflush(stdout);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
}

}  // namespace

void start_engine() {
  static bool started = false;
  if (started) return;
  // Set before the work, so a start-up that throws is not run a second time.
  started = true;
  discard_standard_output();
  io::set_fatal_handler(throw_fatal_exit);
  // The program's start-up order: the material table needs the piece values, new_game the
  // board tables, keys and piece-square tables.
  shell::init_engine_tables(1, 1);
  shell::new_game(shell::main_position);
  shell::set_option_defaults(1);
  shell::init_tablebases();
  shell::install_search_hooks();
  shell::input_suspended = false;
  shell::batch_mode = true;
}

void report_fault(const char* what) {
  std::fprintf(stderr, "FUZZ FAULT: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

std::string input_text(const uint8_t* data, size_t size) {
  const void* nul = std::memchr(data, 0, size);
  const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), length);
}

const std::string& scratch_directory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, so pattern
    // then holds the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quarnel-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) report_fault("cannot make a scratch directory");
    return pattern;
  }();
  return directory;
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  // fclose comes first so that the file is closed even after a short write; its own failure counts
  // too, as buffered bytes may be written only then.
  return std::fclose(file) == 0 && ok;
}

bool set_up_material(const std::string& pieces, const uint8_t* squares, size_t count,
                     bool black_to_move) {
  const std::string all = "Kk" + pieces;
  char board[64];
  std::memset(board, 0, sizeof board);
  for (size_t i = 0; i < all.size(); ++i) {
    const bool pawn = all[i] == 'P' || all[i] == 'p';
    // The kings take the first two bytes. A piece without a byte gets a fixed one from its index,
    // so the same input gives the same board.
    const int byte = i < count ? squares[i] : int(i * 37);
    // Pawns stand on a2 ... h7; a taken square passes the piece on to the next free one.
    int square = pawn ? 8 + byte % 48 : byte % 64;
    while (board[square]) square = pawn ? 8 + (square - 7) % 48 : (square + 1) % 64;
    board[square] = all[i];
  }
  std::string fen;
  // Index 0 is a1, but FEN starts at rank 8. A rank with only a king on index 4 becomes 4K3.
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char piece = board[8 * rank + file];
      if (!piece) {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += piece;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  fen += black_to_move ? " b - - 0 1" : " w - - 0 1";
  try {
    shell::read_fen(shell::main_position, fen.c_str());
  } catch (const FatalExit&) {
    return false;
  }
  return true;
}

}  // namespace fuzz
