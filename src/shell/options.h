// The engine's option values that belong to the shell, and what the uci and setoption
// commands need.  Options owned by other subsystems keep their values there (table sizes,
// piece values, SmoothScaling, Ponder); set_option writes them through their interfaces.
#pragma once

#include <cstdint>

namespace shell {

// Directory texts are cut to this many bytes with their NUL.
constexpr int DIRECTORY_TEXT_SIZE = 1024;

// How the benchmark counts nodes: all search threads (on) or search thread 0 alone (off).
extern bool titanic_mode;
// Stored for controllers that set them; no time rule reads them.
extern int buffer_time;
extern int output_delay;
extern bool alternative_time_usage;
// Move Overhead: milliseconds taken off the side's clock before the time plan, for the
// delays of the front end and the network that the engine's own clock does not see.
constexpr int DEFAULT_MOVE_OVERHEAD_MS = 10;
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
extern int move_overhead_ms;
// Threads (1 to 16) and Multiprocessor (false: one thread); the parallel search reads them
// through search_thread_count.
extern int threads_option;
extern bool multiprocessor_option;
// UCI_ShowWDL: every reported score is followed by the expected win/draw/loss shares.
extern bool show_wdl;
// UCI_Chess960: FEN castling fields are read as Shredder-FEN or X-FEN, and the positions set
// up meanwhile write castling as the king taking its rook and FEN in Shredder-FEN.
extern bool chess960_option;
extern char triplebase_directory[DIRECTORY_TEXT_SIZE];
extern char totalbase_directory[DIRECTORY_TEXT_SIZE];

// Start-up defaults; processors is the machine's processor count.
void set_option_defaults(int processors);

// Search threads a search uses under the current options.
int search_thread_count();

}  // namespace shell
