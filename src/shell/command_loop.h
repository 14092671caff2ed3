// The command loop: one line of standard input at a time into command_buffer, dispatched to
// its command.  Runs on the main thread only.  The search calls back into read_command_line
// (through its periodic poll) to serve commands while it runs, so both functions below are
// re-entrant: a command handler must be done with command_buffer before it does anything
// that may read input, since a nested read overwrites it.
#pragma once

#include <cstddef>

#include "board/position.h"

namespace shell {

// The current line, NUL-terminated with a second NUL after it; handlers tokenise it in place.
// It has room for COMMAND_BUFFER_SIZE bytes at least, and grows for a longer line (a
// position command with a long game) of up to MAX_LINE_LENGTH characters; a still longer
// line is refused whole with an info string.  A nested read may move it: a handler that
// reads input copies what it still needs of its line first.
constexpr size_t COMMAND_BUFFER_SIZE = 65536;
constexpr size_t MAX_LINE_LENGTH = size_t(1) << 24;
extern char* command_buffer;

// A job from the command line runs without a controller: nothing reads standard input, and
// a search never waits for a stop or a ponderhit that cannot come.
extern bool batch_mode;

// Reads one line into command_buffer (blocking) and dispatches it.  Returns at once while
// input_suspended is set.  At the end of standard input the process ends with status 0: at
// once without a go under way; otherwise once the go is over, a search without a limit of its
// own (infinite, ponder, no limit word) being stopped first; a go perft count runs to its end.
void read_command_line(board::Position& p);

// Runs the command in command_buffer, then clears input_suspended.
void dispatch_command(board::Position& p);

// Non-blocking: a line can be read now.  False while input_suspended is set and after the
// end of input.
bool input_available();

// True once standard input has ended: no line will come.
bool input_has_ended();

// Stops the running search (search::request_stop: it ends at its next node entries, and a
// finished infinite or ponder search waiting for its answer answers) and the running go
// perft count, and suspends input until the command ends.
void request_stop();

// The main loop: read_command_line forever.
[[noreturn]] void run_command_loop(board::Position& p);

// Ends the process at once with the status, output flushed, nothing torn down (helper
// threads may still be running): what quit and the end of input do.
[[noreturn]] void end_process(int status);

}  // namespace shell
