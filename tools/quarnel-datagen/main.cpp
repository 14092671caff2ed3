// quarnel-datagen: self-play games that record positions, the search's scores and the
// games' results as training data for the learned evaluation.  See --help and README.md.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check_file.h"
#include "generation.h"
#include "io/processors.h"
#include "network_option.h"
#include "openings.h"
#include "search/engine_tables.h"
#include "tablebase/probe.h"
#include "tablebase/totalbase_registry.h"

namespace {

using namespace datagen;

// The defaults quoted in this text repeat the initialisers of Options and the ranges are absent
// from it, so a changed default has to be changed in both places.
const char* const HELP = R"(Usage: quarnel-datagen --out FILE --positions N [options]
       quarnel-datagen --check FILE

Plays self-play games with the engine's search and appends them to FILE (the training data's
game format: tools/quarnel-datagen/README.md), whole games at a time, until FILE holds at least
N positions.  A FILE that holds games already is continued from its next game: run the same
command again to resume a run that was stopped.  The same seed gives the same file, whatever
the number of workers and wherever a run was stopped.

Options:
  --out FILE          the game file (created when missing)
  --positions N       the positions FILE is to hold (each searched position counts one)
  --seed S            the run's seed (default 1); a resumed run must give the same one
  --threads N         worker processes, one game each (default: the usable processors)
  --nodes N           the search's node budget for every move (default 5000)
  --openings FILE     start from the positions of an EPD file, drawn at random (default:
                      the start position)
  --random-plies N    random moves after the opening position, one more in half of the
                      games (default 8); a move that loses material at once is drawn again,
                      and an opening the search finds decided (beyond 1000) is drawn again
  --tb-dir DIR        end a game with the result of the TotalBases in DIR (quarnel-tbgen's
                      files) once they know its position
  --eval-file NET     play with the learned evaluation of the network file NET
  --hash MB           transposition table of each worker (default 16)
  --quiet             no progress line and no summary
  --check FILE        read every game of FILE back, replaying its moves, and print its
                      games, positions and results (exit status 1 at the first fault)
  --help              this text

Games end by the rules (mate, stalemate, threefold repetition, fifty moves, material that
cannot mate), by the tablebases, or adjudicated: a win once 4 searches in a row give one side
at least 2500, a draw once 12 in a row stay within 5 of zero after the first 40.
)";

// An empty string means that the option was not given, and so does 0 for positions, since the
// parser accepts no count below 1 there.
struct Options {
  std::string out, openings, tb_dir, eval_file, check;
  uint64_t positions = 0, seed = 1, nodes = 5000;
  int threads = io::usable_processors();
  int random_plies = 8;
  int hash_mb = 16;
  bool quiet = false;
};

// Exit status 2 marks a bad command line; fail() uses 1 for a run that went wrong. As it never
// returns, the parsing code can use a value right after its check.
[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "quarnel-datagen: %s\nTry 'quarnel-datagen --help'.\n", message.c_str());
  std::exit(2);
}

// Returns text as a number within low and high, both included, or ends the program. A null text,
// from an option that stands last, is refused with the same message as a malformed one.
uint64_t count_of(const std::string& option, const char* text, uint64_t low, uint64_t high) {
  // The digits are checked first because strtoull itself would accept leading spaces, a sign and
  // trailing letters: "-1" would wrap to the largest value and "12x" would read as 12.
  const bool digits = text && *text && std::strspn(text, "0123456789") == std::strlen(text);
  // strtoull reports overflow through errno and returns the largest value, which --seed's range
  // would let through. It leaves errno alone on success, so an older error has to be cleared here.
  errno = 0;
  const unsigned long long v = digits ? std::strtoull(text, nullptr, 10) : 0;
  if (!digits || errno || v < low || v > high)
    usage_error(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  return v;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Only a look ahead: the index moves on when text() or count() takes the value, so options
    // without one, such as --quiet, leave the next argument to be parsed as an option.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const auto text = [&]() -> std::string {
      if (!value) usage_error(a + " needs a value");
      ++i;
      return value;
    };
    const auto count = [&](uint64_t low, uint64_t high) {
      const uint64_t v = count_of(a, value, low, high);
      ++i;
      return v;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(HELP, stdout);
      std::exit(0);
    } else if (a == "--out") {
      o.out = text();
    } else if (a == "--positions") {
      // Half the range leaves room for the last game to carry the running count past the target
      // without wrapping round.
      o.positions = count(1, UINT64_MAX / 2);
    } else if (a == "--seed") {
      o.seed = count(0, UINT64_MAX);
    } else if (a == "--threads") {
      // The upper bound fits an int, so the cast loses nothing; the same holds for the other two
      // options that are narrowed.
      o.threads = int(count(1, 1024));
    } else if (a == "--nodes") {
      o.nodes = count(1, 1'000'000'000);
    } else if (a == "--openings") {
      o.openings = text();
    } else if (a == "--random-plies") {
      o.random_plies = int(count(0, 200));
    } else if (a == "--tb-dir") {
      o.tb_dir = text();
    } else if (a == "--eval-file") {
      o.eval_file = text();
    } else if (a == "--hash") {
      o.hash_mb = int(count(1, 4096));
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--check") {
      o.check = text();
    } else {
      usage_error("unknown argument " + a);
    }
  }
  // Tested after the loop, so the order of the arguments does not matter. Checking a file needs
  // neither --out nor --positions, and any given are ignored.
  if (!o.check.empty()) return o;
  if (o.out.empty()) usage_error("--out FILE is needed");
  if (o.positions == 0) usage_error("--positions N is needed");
  return o;
}

// The most men of the registered TotalBases, as tablebase_men counts them (a name's letters:
// its kings, its pieces and its blocked pairs).
int largest_totalbase() {
  size_t men = 0;
  // Unusable records are skipped. A usable one named KRPKR would count 5 men, and with no usable
  // record the result is 0, which the caller takes as an error.
  for (const tablebase::TotalBaseRecord& r : tablebase::totalbase_registry)
    if (r.usable && r.file_name.size() > men) men = r.file_name.size();
  return int(men);
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quarnel-datagen: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

// Everything that can be refused early (network, openings, tablebases) is loaded before the output
// file is looked at, because counting its games may shorten it. Network and tables are set up
// before generate() starts the workers, which begin with a copy of them.
int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  SelfPlaySettings settings;
  settings.seed = o.seed;
  settings.nodes = o.nodes;
  settings.random_plies = o.random_plies;
  std::string error;

  // The engine's tables, built once here: every worker starts from a copy.  The pawn hash
  // is small, as a game of searches of a few thousand nodes meets few pawn structures, and
  // every game clears it.
  search::build_engine_tables(o.hash_mb, 1);
  search::reset_search_memory();
  // Comes after the table building because replaying the moves needs the board tables, and before
  // the rest because a check plays no games.
  if (!o.check.empty()) {
    if (!check_game_file(o.check, error)) fail(error);
    return 0;
  }
  if (!o.eval_file.empty() && !use_network(o.eval_file, error)) fail(error);
  if (!o.openings.empty() && !read_openings(o.openings, settings.openings, error)) fail(error);
  if (!o.tb_dir.empty()) {
    // Only the index files are read here; each worker opens the data files itself when it
    // first needs a block, so that no file position is shared between processes.
    tablebase::init_tablebases();
    tablebase::register_totalbase_directories(o.tb_dir);
    settings.tablebase_men = largest_totalbase();
    // Stopping here keeps a mistyped directory from quietly giving a run whose games are never
    // ended by the tablebases.
    if (settings.tablebase_men == 0) fail("no TotalBase found in " + o.tb_dir);
  }

  GenerationPlan plan;
  plan.out = o.out;
  plan.target_positions = o.positions;
  plan.workers = o.threads;
  plan.quiet = o.quiet;
  std::string note;
  // A missing or empty file succeeds with zero games, so a new run and a resumed one take the same
  // path from here.
  if (!count_existing_games(o.out, plan.games_before, plan.positions_before, note, error)) fail(error);
  // Printed even with --quiet, since the user's file has just been cut.
  if (!note.empty()) std::fprintf(stderr, "quarnel-datagen: %s\n", note.c_str());
  // The target is a total for the file, not an amount to add: with 1200 positions there and a
  // target of 1000 nothing is played, and the exit status is 0.
  if (plan.positions_before >= plan.target_positions) {
    if (!o.quiet)
      std::fprintf(stderr, "quarnel-datagen: %s holds %llu positions already\n", o.out.c_str(),
                   static_cast<unsigned long long>(plan.positions_before));
    return 0;
  }
  // Game indices count from 0 but the message counts from 1: a file with 41 games goes on with
  // index 41, shown as game 42.
  if (!o.quiet)
    std::fprintf(stderr, "quarnel-datagen: %s: %s game %llu on, %d workers, %llu nodes a move, seed %llu\n",
                 o.out.c_str(), plan.games_before ? "going on from" : "starting with",
                 static_cast<unsigned long long>(plan.games_before + 1), plan.workers,
                 static_cast<unsigned long long>(o.nodes), static_cast<unsigned long long>(o.seed));
  // A failure here leaves the games already appended in place, so the same command can take the
  // run up again.
  if (!generate(settings, plan, error)) fail(error);
  return 0;
}
