/*
 * Runs the engine as a child on two pipes: the constructor starts it, send() writes lines,
 * read_until() collects output, and the destructor asks it to quit and reaps it. Output not yet
 * returned stays in pending between reads.
 */
#include "engine_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace tb_test {

EngineSession::EngineSession() {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child must drop its copy of in[1], or it would never see its own input end.
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    execl(QUARNEL_BINARY, QUARNEL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_engine = in[1];
  from_engine = out[0];
  signal(SIGPIPE, SIG_IGN);
}

EngineSession::~EngineSession() {
  if (pid <= 0) return;
  send("quit");
  close(to_engine);
  // Up to 100 waits of 50 ms give the engine about five seconds before it is killed.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      close(from_engine);
      return;
    }
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(from_engine);
}

void EngineSession::send(const std::string& line) {
  const std::string text = line + "\n";
  if (to_engine >= 0 && write(to_engine, text.data(), text.size()) < 0) return;
}

std::vector<std::string> EngineSession::read_until(const std::string& prefix, int seconds) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    size_t end;
    // Buffered lines are served before the deadline is looked at; those after the match wait for
    // the next call.
    while ((end = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (lines.back().compare(0, prefix.size(), prefix) == 0) return lines;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return lines;
    pollfd fd{from_engine, POLLIN, 0};
    // On timeout or error the lines so far are returned, so the caller must check the last one for
    // the prefix.
    if (poll(&fd, 1, int(left.count())) <= 0) return lines;
    char buffer[4096];
    const ssize_t n = read(from_engine, buffer, sizeof buffer);
    if (n <= 0) return lines;
    pending.append(buffer, size_t(n));
  }
}

}  // namespace tb_test
