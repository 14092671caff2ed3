// Protocol output and fatal errors; the lowest layer, used by every subsystem.
#pragma once

#include <cstdint>

namespace io {

// Writes the formatted text to standard output and flushes it.  Every protocol line goes
// through here, from the main thread only.
void uci_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes without flushing (the banner and a few diagnostics appear with the next line).
void print_unflushed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Print "*** FEN ERR ***" / "*** ERRORE ***", then the message, and exit with status 1.
[[noreturn]] void fatal_fen_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// fatal_error("errore posizionale: %s\n", text).
[[noreturn]] void fatal_position_error(const char* text);

// What a fatal error does once its message is written: by default end the process with the
// status.  A fuzzing harness installs a handler that throws, so that the deliberate exits on
// bad input are told apart from real faults.  The handler must not return; nullptr restores
// the exit.
using FatalHandler = void (*)(int status);
void set_fatal_handler(FatalHandler handler);

// Monotonic clock in microseconds.
int64_t now_us();

}  // namespace io
