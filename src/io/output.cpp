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
[[noreturn]] void fatal_with_header(const char* header, const char* format, va_list args) {
  std::fputs(header, stdout);
  std::vfprintf(stdout, format, args);
  std::fflush(stdout);
  // No static destructors: helper threads may still be using the tables they would free.
  std::_Exit(1);
}
}  // namespace

void fatal_fen_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fatal_with_header("*** FEN ERR ***\n", format, args);
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fatal_with_header("*** ERRORE ***\n", format, args);
}

void fatal_position_error(const char* text) { fatal_error("errore posizionale: %s\n", text); }

int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace io
