// The real engine binary as a child process on two pipes, for end-to-end tests: send
// command lines, read output lines with a timeout, collect the exit status, watch the
// process's memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

// Generous: the sanitizer builds on a loaded machine are slow; a timeout only ends a test
// that hangs.
constexpr std::chrono::milliseconds DEFAULT_TIMEOUT = 120s;

class EngineProcess {
 public:
  // Starts the engine binary with the given command-line arguments; extra_asan_options are
  // appended to the child's ASAN_OPTIONS.
  explicit EngineProcess(const std::vector<std::string>& args = {},
                         const std::string& extra_asan_options = "");
  // Ends the engine's input (which makes it quit) and gives it a moment to exit before it is
  // killed.
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes the line and a line feed to the engine's standard input.
  void send(const std::string& line);
  // Writes the bytes as they are.
  void send_raw(const std::string& bytes);
  // Closes the engine's standard input (end of input).
  void close_input();

  // The next output line without its line feed; nothing when the timeout passes first or
  // the output ends.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Lines up to and including the first one equal to `last`; stops early (without `last`)
  // on timeout or the end of output.
  std::vector<std::string> read_until(const std::string& last,
                                      std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // The same up to the first line that begins with `prefix`.
  std::vector<std::string> read_until_prefix(const std::string& prefix,
                                             std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // isready and its readyok: everything sent before has been served.
  bool sync();
  // Everything the engine still writes until it closes its output (the rest of a partial
  // line included).
  std::string read_to_end(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

  // Waits for the process to end: its exit status, 128 + signal when a signal ended it, or
  // -1 when it was still running at the timeout (it is then killed).
  int wait_exit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

  // VmRSS of the process in kB, and the threads it runs; -1 when they cannot be read (the
  // process has gone).
  long resident_kb() const;
  long thread_count() const;

 private:
  // Lines up to and including the first one that `is_last` accepts.
  template <typename IsLast>
  std::vector<std::string> read_through(IsLast is_last, std::chrono::milliseconds timeout);
  // Reads what is available into pending_ within the deadline; false on end of output or
  // timeout.
  bool fill(std::chrono::steady_clock::time_point deadline);
  // The number of a line "<field>: <number> ..." of /proc/<pid>/status, or -1.
  long status_number(const std::string& field) const;

  pid_t pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  bool output_closed_ = false;
  std::string pending_;
  std::optional<int> status_;
};

}  // namespace test_support
