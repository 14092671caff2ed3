// What every fuzz target shares: the engine started once as the program starts it, with its
// protocol output thrown away, and the deliberate fatal exits turned into an exception.
//
// A fatal error on bad input (a malformed FEN record, an unplayable move, an impossible
// position) ends the real program by design; in a fuzz target it throws FatalExit instead,
// which the target catches, so that only crashes, sanitizer reports and broken invariants
// count as findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

struct FatalExit {};

// Runs the start-up sequence of the program once (later calls do nothing): board tables,
// evaluation tables, the transposition table and pawn hash at 1 MB (speed, not size, matters
// here), new_game on main_position, option defaults with one search thread, tablebase
// registries.  Standard output goes to /dev/null; batch mode keeps searches from waiting
// for input.
void start_engine();

// Stops the process in a way libFuzzer reports as a finding, with the reason on stderr.
[[noreturn]] void report_fault(const char* what);

// The fuzz input as text: bytes up to the first NUL (the engine's line buffer holds strings).
std::string input_text(const uint8_t* data, size_t size);

// A directory of its own under the system's temporary directory, made once per process.
const std::string& scratch_directory();

// Writes the bytes to the file at path (replacing it); false when that fails.
bool write_file(const std::string& path, const uint8_t* data, size_t size);

// Sets up main_position with two kings and the pieces (FEN letters, White in upper case),
// the squares taken from the bytes (pawns kept off the first and last ranks).  False when
// the squares give a position the engine refuses (adjacent kings, the side not to move in
// check).
bool set_up_material(const std::string& pieces, const uint8_t* squares, size_t count,
                     bool black_to_move);

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) ::fuzz::report_fault("check failed: " #condition);        \
  } while (0)
