// quarnel-tbgen: computes endings by retrograde analysis and writes them as TotalBase and
// TripleBase files in the engine's formats.  See --help.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine_check.h"
#include "tablebase/compress.h"
#include "tablebase/generator/endgame_output.h"
#include "tablebase/generator/endgame_set.h"

namespace {

using namespace tablebase::gen;

// Printed verbatim to standard output by parse_options. The defaults and ranges quoted here are
// plain text, so they have to be changed together with the initializers in Options and the limits
// passed to number_argument.
const char* const HELP = R"(Usage: quarnel-tbgen [options] [ENDING ...]

Computes chess endings by retrograde analysis, with the distance to mate, and writes them as
tablebase files for the Quarnel engine:
  TotalBase files (iCOMP.<name>, COMP.<name> and the check file cCOMP.<name>: exact result
    and distance to mate) for the engine option LurraTotalBaseDir, and
  TripleBase files (TRIPLE.<name>: win, draw or loss) for LurraTripleBaseDir.
Each ending is written for both sides to move (KQKR and KRKQ), every ending it reaches by a
capture or a promotion is computed and written too, and KPKP also gives the blocked-pair
table KZK.  Files go to <dir>/<men>/ and <dir>/Z/.

ENDING is a material like KQKR, KBNK or KRKP (the pieces after the first K are one side's,
those after the second K the other's).  Without any, every ending of up to --men men is made.

Options:
  --men N               largest ending made without ENDING arguments, kings included
                        (3 or 4; default 4)
  --totalbase-dir DIR   where TotalBase files go (default: totalbase)
  --triplebase-dir DIR  where TripleBase files go (default: triplebase)
  --no-totalbase        write no TotalBase files
  --no-triplebase       write no TripleBase files
  --block-unit UNIT     position bytes per TotalBase index entry: 65536, 1048576, or auto
                        (1048576 for tables of more than 16 blocks; default auto)
  --triple-block BYTES  size of a TripleBase code block, 16 to 65535 (default 64)
  --threads N           worker threads (default: the number of processors)
  --verify              afterwards, read the files back with the engine's own code: every
                        TotalBase block against its check file, and every position of every
                        table probed against the computed values
  --bench               afterwards, time TripleBase probes, root settlements by the cache size
                        and TotalBase block fetches on random positions of the four-man
                        endings
  --quiet               no progress lines
  --help                this text
)";

struct Options {
  std::vector<std::string> endings;
  int men = 4;
  std::string totalbase_dir = "totalbase", triplebase_dir = "triplebase";
  bool totalbases = true, triplebases = true, quiet = false, verify = false, bench = false;
  uint32_t block_unit = 0;  // 0: auto
  int triple_block = 64;
  // hardware_concurrency may return 0 when the count is unknown; parse_options raises that to 1.
  int threads = int(std::thread::hardware_concurrency());
};

// Exit status 2 marks a bad command line, while main returns 1 for a failed run or verification.
// Since this never returns, callers need no path for the rejected value.
[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "quarnel-tbgen: %s\nTry 'quarnel-tbgen --help'.\n", message.c_str());
  std::exit(2);
}

// text is null when the option was the last argument, which is reported like any other bad number.
int number_argument(const char* option, const char* text, int low, int high) {
  char* end = nullptr;
  const long v = text ? std::strtol(text, &end, 10) : 0;
  // The null test comes first because end is only set once strtol has run. With "16x", end stops
  // at the x and the value is refused. strtol clamps an overflowing number to the limits of long,
  // so it fails the range test instead of wrapping.
  if (!text || *end || v < low || v > high)
    usage_error(std::string(option) + " needs a number from " + std::to_string(low) + " to " +
                std::to_string(high));
  return int(v);
}

// Scans left to right, so a repeated option keeps its last value. A text option without its value
// fails the "&& next" test and falls through to the unknown-option error, whereas the numeric
// options pass the null on to number_argument for a more exact message.
Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(HELP, stdout);
      std::exit(0);
    } else if (a == "--men") {
      // The extra ++i steps over the value, which would otherwise be taken as an ENDING.
      o.men = number_argument("--men", next, 3, 4), ++i;
    } else if (a == "--totalbase-dir" && next) {
      o.totalbase_dir = next, ++i;
    } else if (a == "--triplebase-dir" && next) {
      o.triplebase_dir = next, ++i;
    } else if (a == "--no-totalbase") {
      o.totalbases = false;
    } else if (a == "--no-triplebase") {
      o.triplebases = false;
    } else if (a == "--block-unit" && next) {
      const std::string unit = next;
      ++i;
      if (unit == "auto") o.block_unit = 0;
      else if (unit == "65536") o.block_unit = tablebase::SMALL_BLOCK_UNIT;
      else if (unit == "1048576") o.block_unit = tablebase::LARGE_BLOCK_UNIT;
      else usage_error("--block-unit takes 65536, 1048576 or auto");
    } else if (a == "--triple-block") {
      o.triple_block = number_argument("--triple-block", next, 16, 65535), ++i;
    } else if (a == "--threads") {
      o.threads = number_argument("--threads", next, 1, 256), ++i;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--bench") {
      o.bench = true;
    } else if (!a.empty() && a[0] == '-') {
      usage_error("unknown option " + a);
    } else {
      o.endings.push_back(a);
    }
  }
  if (o.threads < 1) o.threads = 1;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  std::vector<Material> wanted;
  for (const std::string& e : o.endings) {
    Material m;
    // The node space of a five-man ending needs gigabytes; the tool stays with four men.
    if (!parse_material(e, m) || men(m) > 4) usage_error("not an ending of three or four men: " + e);
    wanted.push_back(m);
  }
  // --men matters only here: any ENDING on the command line overrides it.
  if (wanted.empty()) wanted = all_materials(o.men);

  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // --quiet drops these lines and the closing summary; errors and the output of --verify and
  // --bench still appear.
  const ProgressSink progress = [&](const std::string& line) {
    if (!o.quiet) std::fprintf(stderr, "%8.1fs  %s\n", elapsed(), line.c_str());
  };

  // Owns the solved tables for the rest of the run: the writer, the verification and the benchmark
  // all read from it.
  EndgameSet set;
  try {
    solve_endings(set, wanted, o.threads, progress);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quarnel-tbgen: %s\n", e.what());
    return 1;
  }

  // Borrowed pointers, valid only while set keeps its tables.
  std::vector<const SolvedTable*> tables;
  for (const auto& table : set.tables) tables.push_back(table.get());
  OutputOptions output;
  output.totalbase_root = o.totalbase_dir;
  output.triplebase_root = o.triplebase_dir;
  output.block_unit = o.block_unit;
  // The cast loses nothing, as parse_options limits the size to 65535.
  output.triple_block_size = uint16_t(o.triple_block);
  std::vector<WrittenFile> written;
  std::string error;
  // An empty list stands for a kind of file switched off by --no-totalbase or --no-triplebase; the
  // endings are solved either way.
  if (!write_endings(set, o.totalbases ? tables : std::vector<const SolvedTable*>{},
                     o.triplebases ? tables : std::vector<const SolvedTable*>{}, output, o.threads,
                     written, error, progress)) {
    std::fprintf(stderr, "quarnel-tbgen: %s\n", error.c_str());
    return 1;
  }
  uint64_t total_bytes = 0;
  for (const WrittenFile& f : written) total_bytes += f.bytes;
  // Stays true without --verify, so only a verification that ran can change the exit status.
  bool sound = true;
  // Must follow write_endings, since it registers the files just written, and precede both checks,
  // which probe through the engine. An empty directory name makes install_written_files skip that
  // kind, so files left there by an earlier run are not loaded.
  if (o.verify || o.bench)
    tbgen::install_written_files(o.totalbases ? o.totalbase_dir : "", o.triplebases ? o.triplebase_dir : "");
  if (o.verify) sound = tbgen::verify_written_files(set, o.totalbases, o.triplebases, o.threads);
  if (o.bench) tbgen::benchmark_probes(set);
  // Tested after the benchmark, so --bench still reports when verification fails; the "done" line
  // is then left out.
  if (!sound) return 1;
  if (!o.quiet)
    std::fprintf(stderr, "%8.1fs  done: %zu endings, %llu bytes written\n", elapsed(),
                 set.tables.size(), (unsigned long long)total_bytes);
  return 0;
}
