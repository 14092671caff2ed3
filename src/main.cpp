// Program entry: the start-up sequence in dependency order, then the command loop.
//
// The order matters: the material table is computed from the piece values (whose defaults
// are set before the program starts), and new_game needs the board tables, the keys and the
// piece-square tables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "board/position.h"
#include "io/output.h"
#include "io/processors.h"
#include "shell/benchmark.h"
#include "shell/command_loop.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/options.h"
#include "shell/search_poll.h"
#include "shell/tablebase_calls.h"

#ifndef QUARNEL_VERSION_LABEL
#define QUARNEL_VERSION_LABEL "Quarnel-R58Opal3"
#endif

namespace {

// Written without a flush: it appears together with the first protocol line.
void print_banner() {
  io::print_unflushed("%s %s\n", QUARNEL_VERSION_LABEL, "");
  io::print_unflushed("compiled with PREFETCH\n");
  io::print_unflushed("Capitalist multicore mode compiled\n");
  io::print_unflushed("MINIMAL Mode compiled\n");
  io::print_unflushed("LurraBases enabled by compile\n");
  io::print_unflushed("TURBO mode enabled by compile\n");
}

// One search thread per processor this process may run on (under taskset or a container
// limit that is fewer than the machine has), never more than the engine's 16.
int detect_processor_count() { return std::clamp(io::usable_processors(), 1, board::MAX_THREADS); }

constexpr const char* USAGE =
    " is a chess engine for the Universal Chess Interface (UCI).\n"
    "\n"
    "Usage:\n"
    "  quarnel                    for a chess GUI or a script: UCI commands on standard input,\n"
    "                             answers on standard output\n"
    "  quarnel bench [--nnue] [go words]\n"
    "                             search the sixteen benchmark positions on one thread\n"
    "                             (default: go depth 12), print nodes and speed, exit;\n"
    "                             the words need depth, nodes, movetime or wtime and btime,\n"
    "                             and may add mate, winc, binc and movestogo; --nnue: with\n"
    "                             the embedded network (Use NNUE on)\n"
    "  quarnel --help             this text\n"
    "  quarnel --version          the version label\n"
    "\n"
    "Commands, options, the build and the tablebase generator are described in README.md,\n"
    "at the top of the source tree and under share/doc/quarnel of the install prefix.\n";

void print_usage(std::FILE* out) { std::fprintf(out, "%s%s", QUARNEL_VERSION_LABEL, USAGE); }

// "bench --nnue": the benchmark with Use NNUE on.
bool bench_with_network = false;

// The arguments: none for the engine; "bench [--nnue] [go words]" for the benchmark, whose go
// line is returned; --help and --version answer and end the program.  Any other argument, or
// bench words that could leave a search without an end (the benchmark reads no input), is
// a mistake, which a script must see in the exit status.
std::optional<std::string> handle_arguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "bench") == 0) {
    bench_with_network = argc > 2 && std::strcmp(argv[2], "--nnue") == 0;
    const int first = bench_with_network ? 3 : 2;
    if (auto go_line = shell::command_line_bench_go_line(argc - first, argv + first)) return go_line;
  } else if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_usage(stdout);
    std::exit(0);
  } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", QUARNEL_VERSION_LABEL);
    std::exit(0);
  }
  print_usage(stderr);
  std::exit(2);
}

}  // namespace

// quarnel              the engine, reading UCI commands from standard input
// quarnel bench [--nnue] [go]   the benchmark with one thread (default "go depth 12"), then exit
// quarnel --help       usage; quarnel --version: the version label
int main(int argc, char** argv) {
  const std::optional<std::string> bench_go_line = handle_arguments(argc, argv);
  print_banner();
  const int processors = detect_processor_count();
  // The parallel search prepares its work slots at the first search on more than one thread.
  // The transposition table is cleared while the engine goes on to answer; a search waits
  // for it.
  shell::init_engine_tables(32, 32, search::TTClear::IN_BACKGROUND);
  shell::start_first_game(shell::main_position);
  // Threads defaults to the processor count; TitanicMode on; Ponder off; no tablebases.
  shell::set_option_defaults(processors);
  shell::init_tablebases();
  shell::install_search_hooks();
  shell::input_suspended = false;
  if (bench_go_line) shell::run_command_line_bench(*bench_go_line, bench_with_network);
  shell::run_command_loop(shell::main_position);
}
