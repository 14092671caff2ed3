// setoption on any text after "setoption name ".  Values are clamped, never rejected: after
// any line every option must hold a value inside its range, the table sizes must be powers
// of two, and the directory texts must fit their buffers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "board/position.h"
#include "eval/material_table.h"
#include "eval/pawn_hash.h"
#include "fuzz_support.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "shell/options.h"

namespace {

// Table sizes above this many MB are left out: a valid request the machine may not hold, and
// clearing it would take most of the run.
constexpr long long LARGEST_TABLE_MB = 64;

bool asks_for_large_table(const char* text) {
  static constexpr const char* SIZE_OPTIONS[] = {"Hash", "TranspositionalTabularSizing", "PawnsHash",
                                                 "PawnsZobrist", "LurraTotalBaseCacheSize"};
  bool sized = false;
  // Names are matched without regard to case, as the engine matches them.
  for (const char* name : SIZE_OPTIONS) sized = sized || strncasecmp(text, name, std::strlen(name)) == 0;
  // The value starts one character after the word "value", whatever that character is.
  const char* value = std::strstr(text, "value");
  if (!sized || !value) return false;
  return std::strtoll(value[5] ? value + 6 : value + 5, nullptr, 10) > LARGEST_TABLE_MB;
}

bool is_power_of_two(uint64_t n) { return n && !(n & (n - 1)); }
bool within(long long value, long long low, long long high) { return low <= value && value <= high; }

void check_options() {
  using namespace shell;
  FUZZ_CHECK(within(buffer_time, 0, 10000));
  FUZZ_CHECK(within(output_delay, 0, 60000));
  FUZZ_CHECK(within(threads_option, 1, board::MAX_THREADS));
  FUZZ_CHECK(within(search_thread_count(), 1, board::MAX_THREADS));
  const eval::PieceValueSettings& v = eval::piece_values;
  FUZZ_CHECK(within(v.bishop_pair, 0, 150));
  FUZZ_CHECK(within(v.pawn, 50, 200));
  FUZZ_CHECK(within(v.knight, 150, 500));
  FUZZ_CHECK(within(v.bishop, 150, 500));
  FUZZ_CHECK(within(v.rook, 300, 700));
  FUZZ_CHECK(within(v.queen, 500, 1500));
  FUZZ_CHECK(is_power_of_two(search::tt_size_mb()));
  FUZZ_CHECK(is_power_of_two(uint64_t(eval::pawn_hash_megabytes())));
  FUZZ_CHECK(std::memchr(triplebase_directory, 0, DIRECTORY_TEXT_SIZE) != nullptr);
  FUZZ_CHECK(std::memchr(totalbase_directory, 0, DIRECTORY_TEXT_SIZE) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  if (size > 8192) return 0;
  std::vector<char> text;
  for (char c : fuzz::input_text(data, size)) text.push_back(c);
  text.push_back('\0');
  text.push_back('\0');
  if (asks_for_large_table(text.data())) return 0;
  try {
    shell::set_option(text.data());
  } catch (const fuzz::FatalExit&) {
    fuzz::report_fault("setoption ended the program");
  }
  check_options();
  return 0;
}
