/*
 * Runs the engine as a child with its stdin and stdout on two pipes and talks to it line by line.
 * Commands are written straight to the pipe, while output collects in pending_ until a whole line
 * can be cut from it. Waiting for a prefix and the isready exchange are both built on that line
 * reader, so they share its buffer and its end-of-output flag. The destructor asks the engine to
 * quit, then reaps it, by force if needed.
 */
#include "engine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace session {

// With SIGPIPE ignored, writing to an engine that has exited makes write fail instead of killing
// the test process.
EngineSession::EngineSession(const std::string& extra_asan_options) {
  ::signal(SIGPIPE, SIG_IGN);
  // O_CLOEXEC drops the child's spare pipe ends at exec, while the dup2 copies on 0 and 1 stay
  // open. A spare write end of its own stdin would keep the engine from ever seeing end of input.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string(inherited ? inherited : "") + (inherited && *inherited ? ":" : "") + extra_asan_options;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    if (!asan_options.empty()) ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    ::execl(QUARNEL_BINARY, QUARNEL_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_engine_ = in[1];
  from_engine_ = out[0];
}

EngineSession::~EngineSession() {
  if (to_engine_ >= 0) {
    send("quit");
    ::close(to_engine_);
  }
  // quit ends the engine at once; a hung one is killed after a grace period.
  for (int i = 0; i < 100 && running(); ++i) ::usleep(20000);
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(from_engine_);
}

void EngineSession::send(const std::string& line) {
  const std::string bytes = line + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(to_engine_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the engine has gone; the next read reports it
    done += size_t(n);
  }
}

std::optional<std::string> EngineSession::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const size_t newline = pending_.find('\n');
    // Buffered lines are handed out before the deadline or closed_ is looked at, so output that
    // arrived in one read is not lost.
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    if (closed_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{from_engine_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t n = ::read(from_engine_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) closed_ = true;
    else pending_.append(buffer, size_t(n));
  }
}

std::vector<std::string> EngineSession::read_until(const std::string& prefix, std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // One deadline covers all the lines: each read gets only the time left.
  while (auto line = read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
             deadline - std::chrono::steady_clock::now()))) {
    lines.push_back(*line);
    if (line->rfind(prefix, 0) == 0) break;
  }
  return lines;
}

bool EngineSession::sync() {
  send("isready");
  const std::vector<std::string> lines = read_until("readyok");
  return !lines.empty() && lines.back() == "readyok";
}

long EngineSession::resident_kb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

bool EngineSession::running() {
  if (pid_ <= 0) return false;
  int status;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  // Once reaped, the pid is forgotten, so the destructor cannot signal a process that reuses the
  // number.
  if (r == pid_) pid_ = -1;
  return r == 0;
}

std::string bestmove_of(const std::string& line) {
  std::istringstream words(line);
  std::string first, move;
  words >> first >> move;
  return first == "bestmove" ? move : "";
}

}  // namespace session
