/*
 * Adds up the finished games and prints progress and a closing summary to standard error. The
 * running totals start from what the file already held, so the percentage covers the whole file,
 * while rates and the summary subtract those starting values and cover this run alone. tick() may
 * be called often, since it returns until its interval has passed.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "io/output.h"

namespace datagen {

namespace {

std::string clock_text(double seconds) {
  // write_line() passes -1 when it has no rate to estimate from, and that shows as dashes.
  if (seconds < 0 || seconds > 1e8) return "--:--:--";
  const long s = long(seconds + 0.5);
  char text[32];
  // For example, 3725.4 seconds round to 3725 and print as 1:02:05.
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

double share(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

}  // namespace

Progress::Progress(uint64_t target, uint64_t games_before, uint64_t positions_before, int workers, bool quiet)
    : target_(target), games_(games_before), positions_(positions_before), games_before_(games_before),
      positions_before_(positions_before), workers_(workers), quiet_(quiet), terminal_(::isatty(2)),
      start_us_(io::now_us()), last_line_us_(start_us_) {}

double Progress::seconds() const { return double(io::now_us() - start_us_) / 1e6; }

void Progress::add(const PlayedGame& g) {
  ++games_;
  positions_ += g.game.moves.size();
  // The enum values serve as array indexes here, so endings must stay below ENDING_KINDS and
  // results below 3.
  ++endings_[int(g.ending)];
  ++results_[int(g.game.result)];
  nodes_ += g.nodes;
  searches_ += g.searches;
  openings_refused_ += g.openings_refused;
}

void Progress::write_line(const char* end) {
  const double elapsed = seconds();
  const double rate = elapsed > 0 ? double(positions_ - positions_before_) / elapsed : 0;
  // Testing the target first keeps the unsigned subtraction from wrapping once it is passed. With
  // 40,000 positions missing at 200 a second this gives 200 seconds, shown as 0:03:20.
  const double left = positions_ >= target_ ? 0 : rate > 0 ? double(target_ - positions_) / rate : -1;
  std::fprintf(stderr, "%sgames %llu, positions %llu of %llu (%.1f %%), %.0f positions/s, %s left%s",
               terminal_ ? "\r" : "", static_cast<unsigned long long>(games_),
               static_cast<unsigned long long>(positions_), static_cast<unsigned long long>(target_),
               share(positions_, target_), rate, clock_text(left).c_str(), end);
  std::fflush(stderr);
}

void Progress::tick() {
  const int64_t now = io::now_us();
  if (quiet_ || now - last_line_us_ < (terminal_ ? 1000000 : 10000000)) return;
  last_line_us_ = now;
  // The carriage return goes back without erasing, so the spaces cover up to three characters left
  // over from a longer line.
  write_line(terminal_ ? "   " : "\n");
}

void Progress::finish() {
  if (quiet_) return;
  write_line("\n");
  const uint64_t games = games_ - games_before_, positions = positions_ - positions_before_;
  const double elapsed = seconds();
  std::fprintf(stderr, "this run: %llu games, %llu positions in %s on %d workers: %.0f positions/s, %.0f per worker\n",
               static_cast<unsigned long long>(games), static_cast<unsigned long long>(positions),
               clock_text(elapsed).c_str(), workers_, elapsed > 0 ? double(positions) / elapsed : 0.0,
               elapsed > 0 ? double(positions) / elapsed / workers_ : 0.0);
  // The averages below divide by the number of games, so a run without games ends here.
  if (!games) return;
  std::fprintf(stderr, "  %.1f positions a game, %.0f nodes a search, %llu openings refused\n",
               double(positions) / double(games), searches_ ? double(nodes_) / double(searches_) : 0.0,
               static_cast<unsigned long long>(openings_refused_));
  std::fprintf(stderr, "  results: White %.1f %%, draws %.1f %%, Black %.1f %%\n",
               share(results_[int(training::GameResult::WHITE_WINS)], games),
               share(results_[int(training::GameResult::DRAW)], games),
               share(results_[int(training::GameResult::BLACK_WINS)], games));
  std::fprintf(stderr, "  endings:");
  for (int e = 1; e < training::ENDING_KINDS; ++e)
    if (endings_[e]) std::fprintf(stderr, " %s %.1f %%", training::ending_name(training::Ending(e)), share(endings_[e], games));
  std::fprintf(stderr, "\n");
}

}  // namespace datagen
