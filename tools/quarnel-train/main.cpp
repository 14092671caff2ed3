// quarnel-train: fits the engine's network (nnue/architecture.h) to the generator's game
// files and exports it in the engine's file format.  Usage: tools/quarnel-train/README.md.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/history.h"
#include "board/position.h"
#include "board/tables.h"
#include "io/processors.h"
#include "nnue/network_file.h"
#include "nnue/training/checkpoint.h"
#include "nnue/training/game_files.h"
#include "nnue/training/loss_curve.h"
#include "nnue/training/quantised_network.h"
#include "nnue/training/scale_fit.h"
#include "nnue/training/synthetic_games.h"
#include "nnue/training/trainer.h"
#include "shell/position_command.h"

namespace {

using namespace training;
using Clock = std::chrono::steady_clock;

// Goes to standard output with exit status 0 for --help, and is appended to several error
// messages, which go to standard error with status 1.
const char* const USAGE =
    "usage: quarnel-train [options] GAMEFILE...      train, export PREFIX.nnue\n"
    "       quarnel-train --fit-scale GAMEFILE...    the scale that best predicts the results\n"
    "       quarnel-train --eval-epd FILE (--checkpoint CKPT | --net NNUE)\n"
    "       quarnel-train --export CKPT [--out PREFIX]\n"
    "       quarnel-train --random-positions N [options]   train on N positions of random games\n"
    "options (defaults in brackets):\n"
    "  --out PREFIX        PREFIX.ckpt, PREFIX.nnue, PREFIX-loss.png [net]\n"
    "  --resume            continue the run of PREFIX.ckpt\n"
    "  --epochs N [40]  --batch N [16384]  --lr X [0.001]  --weight-decay X [0]\n"
    "  --lr-drop-epoch N [two thirds of the epochs]  --lr-drop X [0.1]\n"
    "  --wdl W [0.2]  --scale S [100]  --max-score N [3000]  --min-ply N [16]\n"
    "  --validation X [0.01]  --threads N [usable processors]  --seed N [1]\n"
    "  --hidden N          first-layer width (an engine file needs its own) [256]\n";

// An empty checkpoint, net, eval_epd or export_from and a zero random_positions mean that the
// option was not given. So --random-positions 0 falls through to reading game files. The mode
// options are not checked against each other: the order of the tests in main decides which one
// wins.
struct Options {
  std::vector<std::string> files;
  std::string out = "net";
  std::string checkpoint, net, eval_epd, export_from;
  bool resume = false, fit_scale = false;
  uint64_t random_positions = 0;
  // Starts at the engine's own width, so that a run without --hidden ends in a network file; train
  // writes none for another width.
  int hidden = nnue::HIDDEN;
  TrainingSettings settings;
  PositionFilters filters;
  double validation = 0.01;
  uint64_t seed = 1;
};

// Does not return, so callers go on without an else branch: after a failed load or a missing
// option nothing below the call runs. Exit status 1.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quarnel-train: %s\n", message.c_str());
  std::exit(1);
}

// The whole text has to be a number: "1e3" gives 1000, while "12x", an empty argument or a null
// pointer end the program. Options held as integers cut the fraction off afterwards, so --epochs
// 2.7 means 2.
double number(const char* flag, const char* text) {
  char* end = nullptr;
  const double v = text ? std::strtod(text, &end) : 0;
  if (!text || end == text || *end) fail(std::string(flag) + " needs a number");
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  // Set before the loop so that --threads can replace it.
  o.settings.threads = io::usable_processors();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i past the value it returns, so the loop does not meet that argument again as an
    // option or a file. Call it once per option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--out") o.out = value();
    else if (a == "--resume") o.resume = true;
    else if (a == "--fit-scale") o.fit_scale = true;
    else if (a == "--checkpoint") o.checkpoint = value();
    else if (a == "--net") o.net = value();
    else if (a == "--eval-epd") o.eval_epd = value();
    else if (a == "--export") o.export_from = value();
    else if (a == "--random-positions") o.random_positions = uint64_t(number("--random-positions", value()));
    else if (a == "--hidden") o.hidden = int(number("--hidden", value()));
    else if (a == "--epochs") o.settings.epochs = int(number("--epochs", value()));
    else if (a == "--batch") o.settings.batch_size = int(number("--batch", value()));
    else if (a == "--lr") o.settings.learning_rate = number("--lr", value());
    else if (a == "--lr-drop-epoch") o.settings.lr_drop_epoch = int(number("--lr-drop-epoch", value()));
    else if (a == "--lr-drop") o.settings.lr_drop = number("--lr-drop", value());
    else if (a == "--weight-decay") o.settings.weight_decay = number("--weight-decay", value());
    else if (a == "--wdl") o.settings.result_weight = float(number("--wdl", value()));
    else if (a == "--scale") o.settings.scale = float(number("--scale", value()));
    else if (a == "--max-score") o.filters.max_score = int(number("--max-score", value()));
    else if (a == "--min-ply") o.filters.min_ply = int(number("--min-ply", value()));
    else if (a == "--validation") o.validation = number("--validation", value());
    else if (a == "--threads") o.settings.threads = int(number("--threads", value()));
    else if (a == "--seed") o.seed = uint64_t(number("--seed", value()));
    else if (a == "--help" || a == "-h") std::fputs(USAGE, stdout), std::exit(0);
    else if (a.rfind("--", 0) == 0) fail("unknown option " + a + "\n" + USAGE);
    else o.files.push_back(a);
  }
  // Tested after the whole command line is read, so the order of the options does not matter.
  // Validation may be 0 (no validation set) but must stay below 1, or nothing would be left to
  // train on.
  if (o.settings.threads < 1 || o.settings.epochs < 1 || o.settings.batch_size < 1 || o.settings.scale <= 0 ||
      o.validation < 0 || o.validation >= 1 || o.hidden < 1 || o.hidden > MAX_HIDDEN)
    fail("an option is out of its range\n" + std::string(USAGE));
  return o;
}

// What load_files and synthetic_data both return. The counts add up over all files or games, while
// the positions hold those that passed the filters.
struct LoadedData {
  std::vector<TrainingPosition> positions;
  FilterCounts counts;
};

void print_counts(const FilterCounts& c) {
  auto line = [&](const char* what, uint64_t n) {
    std::fprintf(stderr, "  %-28s %12llu  %5.1f %%\n", what, (unsigned long long)n,
                 c.positions ? 100.0 * double(n) / double(c.positions) : 0.0);
  };
  std::fprintf(stderr, "%llu games, %llu positions\n", (unsigned long long)c.games, (unsigned long long)c.positions);
  line("dropped: mate score", c.mate_score);
  line("dropped: |score| too large", c.large_score);
  line("dropped: before the first ply", c.early_ply);
  line("dropped: in check", c.in_check);
  line("dropped: capture / promotion", c.capture_or_promotion);
  line("kept", c.kept);
}

// The files one after another, in the order given.  (Not one per processor: the board's
// set-up, which every game's start goes through, records its verdict in a global.)
LoadedData load_files(const Options& o) {
  if (o.files.empty()) fail("no game file given\n" + std::string(USAGE));
  const auto start = Clock::now();
  LoadedData all;
  // A position takes 4 bytes in a game file: room for all of them at once, never a copy.
  uintmax_t file_bytes = 0;
  // The filters only drop positions, so the size over 4 is an upper bound: 40 MB of files reserve
  // room for 10 million. A file whose size cannot be read just adds nothing here; whether it can
  // be used is decided by the loading loop below.
  for (const std::string& file : o.files) {
    std::error_code ec;
    const uintmax_t n = std::filesystem::file_size(file, ec);
    if (!ec) file_bytes += n;
  }
  all.positions.reserve(size_t(file_bytes / 4));
  // Each file appends to the same vector and the same counts. The first one that fails ends the
  // program, so training never starts on part of the files.
  for (const std::string& file : o.files) {
    std::string error;
    if (!load_game_file(file, o.filters, all.positions, all.counts, error)) fail(error);
  }
  print_counts(all.counts);
  std::fprintf(stderr, "loaded in %.1f s (%.0f MB in memory)\n",
               std::chrono::duration<double>(Clock::now() - start).count(),
               double(all.positions.size() * sizeof(TrainingPosition)) / 1e6);
  return all;
}

// Positions of random games scored by material: data for trying the trainer out and for
// measuring its speed without a generator run.
LoadedData synthetic_data(uint64_t wanted, uint64_t seed) {
  LoadedData d;
  board::Position p{};
  board::attach_state_stack(p, board::allocate_state_stack());
  PositionFilters filters;
  // Keeps the opening moves of the random games too. These filters are a fresh set: --min-ply and
  // --max-score do not reach synthetic data.
  filters.min_ply = 0;
  // Games are added until enough positions have passed the filters. Each game has its own seed, so
  // a run can be repeated: with seed 1 they are 1000003, 1000004 and so on, with seed 2 they start
  // at 2000006.
  for (uint64_t g = 0; d.positions.size() < wanted; ++g) {
    const Game game = random_game(p, seed * 1000003 + g, 120);
    collect_positions(p, game.moves, game.result, filters, d.counts, d.positions);
  }
  // The last game usually overshoots: with 100 wanted, 95 present and 30 more collected, the last
  // 25 are cut off.
  d.positions.resize(wanted);
  return d;
}

// A progress bar on standard error, redrawn at most five times a second.
class ProgressBar {
 public:
  ProgressBar(int epoch, int epochs) : epoch_(epoch), epochs_(epochs), start_(Clock::now()) {}
  // The call with done equal to total is drawn however recent the last one was, so the bar ends
  // full. Needs done <= total: the number of dashes is width - filled, which must not go negative.
  void update(size_t done, size_t total, double loss) {
    const auto now = Clock::now();
    if (done < total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    // Rounded down: 50 of 200 gives int(7.5) = 7 hashes and 23 dashes. The max keeps an empty
    // total from dividing by zero.
    const int width = 30, filled = int(double(width) * double(done) / double(std::max<size_t>(total, 1)));
    const double rate = double(done) / std::max(1e-9, seconds());
    std::fprintf(stderr, "\repoch %3d/%d [%s%s] %3d%%  %6.2f M pos/s  loss %.6f ", epoch_ + 1, epochs_,
                 std::string(size_t(filled), '#').c_str(), std::string(size_t(width - filled), '-').c_str(),
                 int(100.0 * double(done) / double(std::max<size_t>(total, 1))), rate / 1e6, loss);
    std::fflush(stderr);
  }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  int epoch_, epochs_;
  // last_ starts at the clock's zero point, far enough back in practice for the first update to be
  // drawn at once.
  Clock::time_point start_, last_{};
};

// The file is written only if quantise succeeds, since the second call is skipped otherwise;
// either one leaves its reason in error.
void export_network(const FloatNetwork& net, const std::string& path) {
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  if (!quantise(net, *q, error) || !write_network_file(path, *q, error)) fail("export refused: " + error);
  std::fprintf(stderr, "wrote %s\n", path.c_str());
}

void write_loss_curve(const std::vector<EpochLoss>& history, const std::string& path) {
  std::string error;
  if (!write_png(path, draw_loss_curve(history), error)) fail(error);
  std::fprintf(stderr, "wrote %s\n", path.c_str());
}

// The stream operator writes the generator's complete state as text, and reading it back in train
// restores it exactly. A resumed run therefore draws the numbers that an uninterrupted one would
// have drawn next.
std::string rng_text(const std::mt19937_64& rng) {
  std::ostringstream s;
  s << rng;
  return s.str();
}

// Takes the data by value because it shuffles in place; main moves it in, so the positions are not
// copied.
int train(const Options& o, LoadedData data) {
  // Must come before the split, which cuts the validation set off the end: unshuffled, it would
  // hold only the last games loaded. The same seed has to give the same order on --resume, or
  // validation positions would slip into training.
  shuffle_positions(data.positions, o.seed);
  const size_t n = data.positions.size();
  // At least one position unless validation is off: 1000 positions at 0.01 give 10, while 20 give
  // llround(0.2) = 0, raised to 1.
  const size_t validation = o.validation > 0 ? std::max<size_t>(1, size_t(std::llround(double(n) * o.validation))) : 0;
  if (n <= validation) fail("too few positions to train on (" + std::to_string(n) + ")");
  const size_t training_count = n - validation;
  const TrainingPosition* training_set = data.positions.data();
  const TrainingPosition* validation_set = training_set + training_count;

  const std::string checkpoint_path = o.out + ".ckpt";
  Checkpoint run(o.hidden);
  std::mt19937_64 rng(o.seed);
  // Stored in the checkpoint and compared on --resume. Mixing in the seed makes a run with another
  // seed, and so another split, be refused as well.
  const uint64_t fingerprint = positions_fingerprint(data.positions) ^ o.seed;
  std::string error;
  if (o.resume) {
    if (!load_checkpoint(checkpoint_path, run, error)) fail(error);
    if (run.data_fingerprint != fingerprint)
      fail(checkpoint_path + " was trained on other positions (other files, filters or seed)");
    std::istringstream(run.rng_state) >> rng;
    std::fprintf(stderr, "resuming %s after epoch %d\n", checkpoint_path.c_str(), run.epochs_done);
  } else {
    run.state.net.randomise(o.seed);
    run.data_fingerprint = fingerprint;
  }
  std::fprintf(stderr, "%zu training and %zu validation positions, %d threads, hidden %d\n", training_count, validation,
               o.settings.threads, run.state.net.hidden);

  // Built only after run.state has been randomised or loaded. The same state is saved after each
  // epoch and exported at the end.
  Trainer trainer(o.settings, run.state);
  double positions_per_second = 0;
  // Counts from the epochs already done: a checkpoint after 25 epochs with --epochs 40 runs the
  // indices 25 to 39. If none are left, the loop is skipped and the network and curve are still
  // written.
  for (int epoch = run.epochs_done; epoch < o.settings.epochs; ++epoch) {
    ProgressBar bar(epoch, o.settings.epochs);
    const double train_loss = trainer.train_epoch(training_set, training_count, epoch, rng,
                                                  [&](size_t done, size_t total, double loss) { bar.update(done, total, loss); });
    // Read before the validation pass, so the speed covers training alone.
    const double seconds = bar.seconds();
    positions_per_second = double(training_count) / seconds;
    // Without a validation set the training loss stands in, so the history has both values for
    // every epoch.
    const double validation_loss = validation ? trainer.loss(validation_set, validation) : train_loss;
    // History, epoch count and generator state are all brought up to date before the save, so the
    // checkpoint describes a finished epoch. An interrupted run repeats only the epoch it was in.
    run.history.push_back({train_loss, validation_loss});
    run.epochs_done = epoch + 1;
    run.rng_state = rng_text(rng);
    if (!save_checkpoint(checkpoint_path, run, error)) fail(error);
    // Returns to the start of the line to write over the progress bar; the 20 spaces printed at
    // the end cover what is left of it.
    std::fprintf(stderr, "\repoch %3d/%d  train %.6f  validation %.6f  lr %.2g  %.1f s  %.2f M pos/s%*s\n", epoch + 1,
                 o.settings.epochs, train_loss, validation_loss, trainer.learning_rate(epoch), seconds,
                 positions_per_second / 1e6, 20, "");
  }
  if (run.state.net.hidden == nnue::HIDDEN)
    export_network(run.state.net, o.out + ".nnue");
  else
    std::fprintf(stderr, "no network file: the engine's networks are %d wide, this one %d\n", nnue::HIDDEN,
                 run.state.net.hidden);
  write_loss_curve(run.history, o.out + "-loss.png");
  // Still zero when a resumed run had no epoch left, and then there is no speed to report.
  if (positions_per_second > 0)
    std::printf("last epoch: %.0f positions per second on %d threads (hidden %d, batch %d)\n", positions_per_second,
                o.settings.threads, run.state.net.hidden, o.settings.batch_size);
  return 0;
}

// The first four fields of an EPD line as a FEN record, or empty for a line without one.
std::string epd_fen(const std::string& line) {
  // Anything after the fourth field, such as EPD operations, is ignored. A line with fewer than
  // four words, blank ones included, gives an empty string, which eval_epd skips.
  std::istringstream words(line);
  std::string fields[4], fen;
  for (std::string& f : fields)
    if (!(words >> f)) return "";
  if (fields[0][0] == '#') return "";
  return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
}

// Prints the float and the integer evaluation of every position of the EPD file, side to
// move's view, one line each; on standard error their mean and largest difference.
int eval_epd(const Options& o) {
  std::unique_ptr<FloatNetwork> net;
  const auto owned = std::make_unique<nnue::Network>();
  nnue::Network& q = *owned;
  std::string error;
  // The checkpoint wins if both options are given. Its float weights are quantised here, so the
  // differences include the rounding of the weights; with --net both networks hold the same
  // values.
  if (!o.checkpoint.empty()) {
    Checkpoint c;
    if (!load_checkpoint(o.checkpoint, c, error)) fail(error);
    net = std::make_unique<FloatNetwork>(c.state.net);
    if (!quantise(*net, q, error)) fail(error);
  } else if (!o.net.empty()) {
    if (!nnue::read_network_file(o.net, q, error)) fail(o.net + ": " + error);
    // Without the float weights, the file's integers divided back: the same network.
    net = std::make_unique<FloatNetwork>(dequantise(q));
  } else {
    fail("--eval-epd needs --checkpoint or --net");
  }
  std::ifstream in(o.eval_epd);
  if (!in) fail("cannot open " + o.eval_epd);
  board::Position p{};
  board::attach_state_stack(p, board::allocate_state_stack());
  std::printf("# float integer fen  (centipawns, side to move's view; float from the %s)\n",
              o.checkpoint.empty() ? "file's weights" : "checkpoint");
  double sum = 0, largest = 0;
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const std::string fen = epd_fen(line);
    if (fen.empty()) continue;
    shell::read_fen(p, fen.c_str());
    const TrainingPosition t = make_training_position(p, 0, 1);
    const int integer = integer_evaluate(q, t);
    const double floating = evaluate(*net, t);
    std::printf("%.2f %d %s\n", floating, integer, fen.c_str());
    const double d = std::fabs(floating - integer);
    sum += d, largest = std::max(largest, d), ++count;
  }
  std::fprintf(stderr, "%d positions: float and integer differ by %.2f cp on average, %.2f at most\n", count,
               count ? sum / count : 0.0, largest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The board tables are filled before any mode runs, because loading games, playing random ones
  // and reading EPD lines all set up positions.
  board::reset_history();
  board::init_capture_scores();
  board::init_board_tables();
  const Options o = parse(argc, argv);
  // The first mode that matches wins: --eval-epd, then --export, then --random-positions, then
  // --fit-scale. With --random-positions, game files on the command line are not read.
  if (!o.eval_epd.empty()) return eval_epd(o);
  if (!o.export_from.empty()) {
    Checkpoint c;
    std::string error;
    if (!load_checkpoint(o.export_from, c, error)) fail(error);
    export_network(c.state.net, o.out + ".nnue");
    return 0;
  }
  if (o.random_positions) {
    const auto start = Clock::now();
    LoadedData data = synthetic_data(o.random_positions, o.seed);
    std::fprintf(stderr, "%zu positions of random games in %.1f s\n", data.positions.size(),
                 std::chrono::duration<double>(Clock::now() - start).count());
    return train(o, std::move(data));
  }
  LoadedData data = load_files(o);
  // Fits on every loaded position, with no shuffle and no validation split, and prints the loss at
  // 400 beside it for comparison.
  if (o.fit_scale) {
    const ScaleFit fit = fit_scale(data.positions.data(), data.positions.size());
    std::printf("scale %.1f (mean squared error %.6f; at 400: %.6f)\n", fit.scale, fit.loss,
                result_prediction_loss(data.positions.data(), data.positions.size(), 400));
    return 0;
  }
  return train(o, std::move(data));
}
