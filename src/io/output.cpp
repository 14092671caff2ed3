/*
 * Sends all text through stdio's stdout, so unflushed text keeps its place and leaves with the
 * next flush; fatal errors share one path that writes, flushes, then calls the handler or exits.
 */
#include "io/output.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace io {

void uci_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

void print_unflushed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

namespace {
FatalHandler fatal_handler = nullptr;

// Flushes here because _Exit need not write out stdio buffers, and the message could be lost.
void write_fatal(const char* header, const char* format, va_list args) {
  std::fputs(header, stdout);
  std::vfprintf(stdout, format, args);
  std::fflush(stdout);
}

// A handler may leave by throwing; if it returns, _Exit still keeps the noreturn promise.
[[noreturn]] void end_after_fatal() {
  if (fatal_handler) fatal_handler(1);
  // No static destructors: helper threads may still be using the tables they would free.
  std::_Exit(1);
}
}  // namespace

void set_fatal_handler(FatalHandler handler) { fatal_handler = handler; }

void fatal_fen_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_fatal("*** FEN ERR ***\n", format, args);
  va_end(args);
  end_after_fatal();
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_fatal("*** ERRORE ***\n", format, args);
  va_end(args);
  end_after_fatal();
}

void fatal_position_error(const char* text) { fatal_error("errore posizionale: %s\n", text); }

int64_t now_us() {
  using namespace std::chrono;
  // Only differences between two readings mean anything.
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace io
