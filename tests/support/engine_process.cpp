/*
 * Runs the engine as a forked child and exchanges text with it over two pipes. Output arrives
 * through fill, which waits for bytes until a deadline and appends them to pending_; read_line
 * cuts lines off the front of that buffer, and read_through collects them until a predicate
 * accepts one. What is left in pending_ serves the next read. wait_exit reaps the child and keeps
 * the result in status_, which the destructor checks before waiting itself.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace test_support {

EngineProcess::EngineProcess(const std::vector<std::string>& args,
                             const std::string& extra_asan_options) {
  ::signal(SIGPIPE, SIG_IGN);  // writing to an engine that has exited must fail, not kill us
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other programs the test starts: a second engine holding
  // in[1] would hide the end of input from this one. dup2 clears the flag on the child's copies at
  // 0 and 1.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const char* inherited = std::getenv("ASAN_OPTIONS");
  // "a=1" and "b=2" join as "a=1:b=2"; when either is empty, no colon is added.
  const std::string asan_options = std::string(inherited ? inherited : "") +
                                   (inherited && *inherited && !extra_asan_options.empty() ? ":" : "") +
                                   extra_asan_options;
  const std::string binary = QUARNEL_BINARY;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    if (!asan_options.empty()) ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The parent's copy of out[1] had to be closed above, or read would never report the end of
  // output after the engine exits.
  to_engine_ = in[1];
  from_engine_ = out[0];
}

EngineProcess::~EngineProcess() {
  close_input();
  if (!status_ && pid_ > 0) wait_exit(std::chrono::seconds(2));
  if (from_engine_ >= 0) ::close(from_engine_);
}

void EngineProcess::send(const std::string& line) { send_raw(line + "\n"); }

void EngineProcess::send_raw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && to_engine_ >= 0) {
    const ssize_t n = ::write(to_engine_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the engine has gone; the test sees it in the output and status
    done += size_t(n);
  }
}

void EngineProcess::close_input() {
  if (to_engine_ >= 0) ::close(to_engine_);
  // Marks the end as closed, so a second call does nothing and send_raw drops its bytes.
  to_engine_ = -1;
}

bool EngineProcess::fill(std::chrono::steady_clock::time_point deadline) {
  if (output_closed_) return false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast truncates, so 0.9 ms left counts as expired. The deadline is absolute, so retries
    // after EINTR do not extend it.
    if (left.count() <= 0) return false;
    pollfd fd{from_engine_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(from_engine_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_closed_ = true;
      return false;
    }
    pending_.append(buffer, size_t(n));
    return true;
  }
}

std::optional<std::string> EngineProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before any wait, so a complete line already held is returned even
    // with a zero timeout or after the output has closed. A partial line stays in pending_.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

template <typename IsLast>
std::vector<std::string> EngineProcess::read_through(IsLast is_last,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> lines;
  for (;;) {
    // One deadline covers the whole sequence: if the first line takes 3 s of a 10 s timeout, the
    // next gets at most 7 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
    if (!line) return lines;
    lines.push_back(*line);
    if (is_last(*line)) return lines;
  }
}

std::vector<std::string> EngineProcess::read_until(const std::string& last,
                                                   std::chrono::milliseconds timeout) {
  return read_through([&](const std::string& line) { return line == last; }, timeout);
}

std::vector<std::string> EngineProcess::read_until_prefix(const std::string& prefix,
                                                          std::chrono::milliseconds timeout) {
  return read_through([&](const std::string& line) { return line.rfind(prefix, 0) == 0; },
                      timeout);
}

bool EngineProcess::sync() {
  send("isready");
  const std::vector<std::string> lines = read_until("readyok");
  // Lines that came before readyok are consumed and dropped here.
  return !lines.empty() && lines.back() == "readyok";
}

std::string EngineProcess::read_to_end(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fill(deadline)) {
  }
  std::string rest;
  rest.swap(pending_);
  return rest;
}

int EngineProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return *status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A child ended by signal 11 gives 139.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return *status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw, 0);
      // The -1 is stored too, so later calls return it instead of waiting for a child already
      // reaped.
      status_ = -1;
      return -1;
    }
    ::usleep(2000);
  }
}

long EngineProcess::status_number(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  const std::string prefix = field + ":";
  std::string line;
  // For "VmRSS:    5120 kB", stol skips the blanks after the colon and stops at the unit, giving
  // 5120.
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

long EngineProcess::resident_kb() const { return status_number("VmRSS"); }

long EngineProcess::thread_count() const { return status_number("Threads"); }

}  // namespace test_support
