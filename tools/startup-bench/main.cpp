// startup-bench: the time from starting a UCI engine to its "uciok", as a GUI that starts the
// engine and sends "uci" at once sees it.  Each run starts the engine afresh; the median and
// the spread of the runs are printed.
//
// usage: startup-bench [--runs N] [ENGINE [ARGS...]]
//   ENGINE defaults to the quarnel binary next to this program; any other UCI engine (for
//   example /usr/games/ethereal-chess) can be timed the same way for comparison.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string default_engine() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "quarnel";
  path[n] = '\0';
  std::string dir(path);
  return dir.substr(0, dir.rfind('/') + 1) + "quarnel";
}

// One start: microseconds from fork to the "uciok" line, or -1 when it never came.
double time_one_start(const std::vector<std::string>& command) {
  int to_engine[2], from_engine[2];
  if (::pipe(to_engine) != 0 || ::pipe(from_engine) != 0) return -1;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_engine[0], 0);
    ::dup2(from_engine[1], 1);
    ::close(to_engine[1]);
    ::close(from_engine[0]);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(to_engine[0]);
  ::close(from_engine[1]);
  const char uci[] = "uci\n";
  double elapsed = -1;
  if (::write(to_engine[1], uci, sizeof uci - 1) == ssize_t(sizeof uci - 1)) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(from_engine[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, size_t(n));
      if (pending.find("\nuciok\n") != std::string::npos || pending.rfind("uciok\n", 0) == 0) {
        elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        break;
      }
    }
  }
  const char quit[] = "quit\n";
  if (::write(to_engine[1], quit, sizeof quit - 1) < 0) {
  }  // it may have gone already
  ::close(to_engine[1]);
  ::close(from_engine[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int runs = 10;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
    first = 3;
  } else if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s [--runs N] [ENGINE [ARGS...]]\n", argv[0]);
    return 0;
  }
  std::vector<std::string> command;
  for (int i = first; i < argc; ++i) command.push_back(argv[i]);
  if (command.empty()) command.push_back(default_engine());

  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double us = time_one_start(command);
    if (us < 0) {
      std::fprintf(stderr, "%s: no uciok from %s\n", argv[0], command[0].c_str());
      return 1;
    }
    times.push_back(us);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf("%s: start to uciok, %zu runs: median %.1f ms (min %.1f, max %.1f)\n",
              command[0].c_str(), n, median / 1000, times.front() / 1000, times.back() / 1000);
  return 0;
}
