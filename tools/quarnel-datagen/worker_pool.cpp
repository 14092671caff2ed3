/*
 * Runs the games in forked processes, each joined to the generator by two pipes: an 8-byte index
 * goes out, and a finished game comes back as one message of variable length. After start(), the
 * generator hands out indices with assign() and gathers games with collect(). Bytes are kept per
 * worker between calls, since a read may bring part of a message or several. When assign() or
 * collect() finds a worker gone, it reaps the process and sets its pid to -1, so that stop() does
 * not wait for it again.
 */
#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/whole_transfers.h"

namespace datagen {

namespace {

// A finished game on the pipe: this header, the packed start position, then the moves.
//   0  8  game index          20  8  nodes searched
//   8  4  moves               28  4  searches
//  12  1  result              32  4  openings refused
//  13  1  ending              36  4  zero
constexpr size_t HEADER_BYTES = 40;
constexpr size_t START_BYTES = sizeof(training::PackedPosition::bytes);

template <typename T>
void put(std::vector<uint8_t>& out, size_t at, T v) {
  // Copying works at offsets that are not aligned for the type. The bytes stay in the machine's
  // own order, which suits both ends as they are the same program.
  std::memcpy(out.data() + at, &v, sizeof v);
}
template <typename T>
T get(const uint8_t* in, size_t at) {
  T v;
  std::memcpy(&v, in + at, sizeof v);
  return v;
}

std::vector<uint8_t> encode(uint64_t index, const PlayedGame& g) {
  // The vector starts zeroed, so the header bytes that no put() below writes, 14 to 19 and 36 to
  // 39, are sent as zero.
  std::vector<uint8_t> out(HEADER_BYTES + START_BYTES + 4 * g.game.moves.size());
  put<uint64_t>(out, 0, index);
  put<uint32_t>(out, 8, uint32_t(g.game.moves.size()));
  put<uint8_t>(out, 12, uint8_t(g.game.result));
  put<uint8_t>(out, 13, uint8_t(g.ending));
  put<uint64_t>(out, 20, g.nodes);
  put<uint32_t>(out, 28, g.searches);
  put<uint32_t>(out, 32, g.openings_refused);
  std::memcpy(out.data() + HEADER_BYTES, g.game.start.bytes, START_BYTES);
  // Each move takes four bytes, two for the move and two for its score; decode() and
  // message_size() rely on the same layout and must change with it.
  for (size_t i = 0; i < g.game.moves.size(); ++i) {
    put<uint16_t>(out, HEADER_BYTES + START_BYTES + 4 * i, g.game.moves[i].move);
    put<int16_t>(out, HEADER_BYTES + START_BYTES + 4 * i + 2, g.game.moves[i].score);
  }
  return out;
}

// The bytes of one whole message at the front of `in`, or 0 while it is incomplete.
size_t message_size(const std::vector<uint8_t>& in) {
  // The move count lies in the header, so the size cannot be worked out before the header is
  // complete.
  if (in.size() < HEADER_BYTES) return 0;
  // A game of 80 moves takes 40 + START_BYTES + 320 bytes.
  const size_t size = HEADER_BYTES + START_BYTES + 4 * size_t(get<uint32_t>(in.data(), 8));
  return in.size() >= size ? size : 0;
}

// Reads without checking lengths, so it may be called only once message_size() has found a whole
// message at this address.
FinishedGame decode(int worker, const uint8_t* in) {
  FinishedGame f{worker, get<uint64_t>(in, 0), {}};
  PlayedGame& g = f.played;
  const uint32_t moves = get<uint32_t>(in, 8);
  g.game.result = training::GameResult(in[12]);
  g.ending = training::Ending(in[13]);
  g.nodes = get<uint64_t>(in, 20);
  g.searches = get<uint32_t>(in, 28);
  g.openings_refused = get<uint32_t>(in, 32);
  std::memcpy(g.game.start.bytes, in + HEADER_BYTES, START_BYTES);
  g.game.moves.resize(moves);
  for (uint32_t i = 0; i < moves; ++i)
    g.game.moves[i] = {get<uint16_t>(in, HEADER_BYTES + START_BYTES + 4 * i),
                       get<int16_t>(in, HEADER_BYTES + START_BYTES + 4 * i + 2)};
  return f;
}

// A worker's life: play each index it is sent, send the game back, until the generator
// closes the pipe or ends.
[[noreturn]] void work(int requests, int results, const SelfPlaySettings& settings) {
  board::Position& game = *new board::Position();  // zeroed: thread 0's tables
  board::attach_state_stack(game, board::allocate_state_stack());
  for (uint64_t index; io::read_fully(requests, &index, sizeof index);) {
    PlayedGame played;
    std::string error;
    if (!play_game(settings, index, game, played, error)) {
      std::fprintf(stderr, "quarnel-datagen: %s\n", error.c_str());
      // _exit skips the exit handlers and stream buffers inherited from the generator. The
      // generator reports this case as "ended with status 3".
      _exit(3);
    }
    const std::vector<uint8_t> message = encode(index, played);
    // A failed write means nobody takes the results any more, so the worker ends quietly.
    if (!io::write_fully(results, message.data(), message.size())) _exit(0);
  }
  _exit(0);
}

// Waits until the process has ended and reaps it, so it can be asked only once per pid; callers
// then set the pid to -1.
std::string ended_text(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "ended";
  if (WIFSIGNALED(status)) return std::string("was ended by signal ") + strsignal(WTERMSIG(status));
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

bool WorkerPool::start(int count, const SelfPlaySettings& settings, std::string& error) {
  // Taken before the fork, so that a child can compare it with its parent's pid.
  const pid_t generator = ::getpid();
  // A worker that has ended shows as a write error on its pipe, not as a signal that would
  // end the generator before it could say so.
  ::signal(SIGPIPE, SIG_IGN);
  std::fflush(nullptr);  // nothing buffered may be written twice
  for (int w = 0; w < count; ++w) {
    int requests[2], results[2];
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(results, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe for a worker: ") + std::strerror(errno);
      stop();
      return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      error = std::string("cannot start a worker: ") + std::strerror(errno);
      stop();
      return false;
    }
    if (pid == 0) {
      // A worker must not outlive the generator, whatever ends it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The generator may have ended between the fork and the prctl call, and then no death signal
      // would come; a changed parent pid reveals it.
      if (::getppid() != generator) _exit(0);
      // The child inherits the generator's pipe ends for the workers started earlier. If it kept
      // them open, those workers would not see their request pipe close when the generator closes
      // it.
      for (const Worker& other : workers_) ::close(other.requests), ::close(other.results);
      ::close(requests[1]);
      ::close(results[0]);
      // Does not return, so a child never goes on with the loop that forks.
      work(requests[0], results[1], settings);
    }
    ::close(requests[0]);
    ::close(results[1]);
    // By now the generator has closed the worker's ends, so the worker's exit shows as end of file
    // on results.
    workers_.push_back({pid, requests[1], results[0], {}});
  }
  return true;
}

bool WorkerPool::assign(int worker, uint64_t index, std::string& error) {
  if (io::write_fully(workers_[worker].requests, &index, sizeof index)) return true;
  error = "worker " + std::to_string(worker + 1) + " " + ended_text(workers_[worker].pid);
  workers_[worker].pid = -1;
  return false;
}

bool WorkerPool::collect(std::vector<FinishedGame>& finished, int timeout_ms, std::string& error) {
  std::vector<pollfd> fds;
  // Filled in the order of workers_, so that index k below means the same worker in both.
  for (const Worker& w : workers_) fds.push_back({w.results, POLLIN, 0});
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  // A signal that interrupts the wait is no failure: the call succeeds with nothing appended.
  if (ready < 0) return errno == EINTR;
  for (size_t k = 0; k < fds.size(); ++k) {
    // Hang-ups and errors set revents too, not only data; the read below then tells them apart.
    if (!fds[k].revents) continue;
    Worker& w = workers_[k];
    uint8_t buffer[65536];
    const ssize_t n = ::read(w.results, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes mean end of file: the worker's end of the pipe is closed.
    if (n <= 0) {
      error = "worker " + std::to_string(k + 1) + " " + ended_text(w.pid);
      w.pid = -1;
      return false;
    }
    w.received.insert(w.received.end(), buffer, buffer + n);
    // Takes out every whole message; an incomplete one stays at the front for the next call to
    // finish.
    while (const size_t size = message_size(w.received)) {
      finished.push_back(decode(int(k), w.received.data()));
      w.received.erase(w.received.begin(), w.received.begin() + ptrdiff_t(size));
    }
  }
  return true;
}

void WorkerPool::stop() {
  for (Worker& w : workers_) {
    // Leaves out workers already reaped. The test matters, because kill() with -1 would signal
    // every process the user may signal.
    if (w.pid > 0) {
      ::kill(w.pid, SIGKILL);
      ::waitpid(w.pid, nullptr, 0);
    }
    ::close(w.requests);
    ::close(w.results);
  }
  // With the list empty, the destructor's call after an explicit stop() finds nothing to close
  // twice.
  workers_.clear();
}

}  // namespace datagen
