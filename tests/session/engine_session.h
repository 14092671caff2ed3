// The engine binary as a child process for long sessions: command lines in, output lines out
// with a deadline, and the resident memory of the process from /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace session {

using namespace std::chrono_literals;

// Sanitizer builds on a loaded machine are slow; a deadline only ends a test that hangs.
constexpr std::chrono::milliseconds LINE_TIMEOUT = 120s;

class EngineSession {
 public:
  // Starts QUARNEL_BINARY.  extra_asan_options are appended to ASAN_OPTIONS for the child.
  explicit EngineSession(const std::string& extra_asan_options = "");
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  void send(const std::string& line);
  // The next line, or nothing when the deadline passes or the output ends.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = LINE_TIMEOUT);
  // Lines up to and including the first that starts with `prefix`; the last element is that
  // line, or the vector ends without it on a timeout or the end of output.
  std::vector<std::string> read_until(const std::string& prefix,
                                      std::chrono::milliseconds timeout = LINE_TIMEOUT);
  // isready and its readyok: everything sent before has been served.
  bool sync();

  // VmRSS of the process in kB; -1 when it cannot be read (the process has gone).
  long resident_kb() const;
  bool running();

 private:
  pid_t pid_ = -1;
  int to_engine_ = -1, from_engine_ = -1;
  std::string pending_;
  bool closed_ = false;
};

// The move word of a "bestmove m [ponder p]" line; empty for any other line.
std::string bestmove_of(const std::string& line);

}  // namespace session
