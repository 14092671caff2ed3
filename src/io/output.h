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

// Monotonic clock in microseconds.
int64_t now_us();

}  // namespace io
