// The command dispatcher on whole sessions: the input is split into lines, each dispatched
// as if read from standard input.  Three things are bounded so that one input stays fast:
// every search gets a node limit, perft runs at most three plies deep, and no table grows
// past 64 MB.  quit is left out (it ends the process by design), and so are the piece
// scales (see DEFAULT_OPTIONS).  Between inputs the
// position and any changed options go back to the start-up state, so that a finding
// reproduces from its own input.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "board/setup.h"
#include "fuzz_support.h"
#include "search/search_control.h"
#include "shell/command_loop.h"
#include "shell/commands.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/position_command.h"

namespace {

constexpr int MAX_LINES = 64;
constexpr int MAX_SEARCHES = 6;
constexpr int MAX_PERFT_DEPTH = 3;
constexpr long long LARGEST_TABLE_MB = 64;
// Appended to every line that starts a search.  Repeated because the word before it may take
// the first "nodes" as its value (go depth nodes ...), and the benchmark skips one word.
constexpr const char* NODE_LIMIT_WORDS = " nodes 2000 nodes 2000 nodes 2000";

// The options a session may change, with the values the harness starts them with.  The
// piece scales are missing: each rebuilds the 419904-entry material table, which would make
// this target a hundred times slower; the option target covers them.
constexpr const char* DEFAULT_OPTIONS[] = {
    "Hash value 1",
    "TranspositionalTabularSizing value 1",
    "PawnsHash value 1",
    "PawnsZobrist value 1",
    "TitanicMode value true",
    "SmoothScaling value false",
    "BufferTime value 0",
    "OutputDelay value 0",
    "AlternativeTimeUsage value false",
    "Ponder value false",
    "Threads value 1",
    "Multiprocessor value true",
    "LurraTotalBaseCacheSize value 1",
};
constexpr const char* PIECE_SCALES[] = {"BishopPairScale", "PawnScale",  "KnightScale",
                                        "BishopScale",     "RookScale",  "QueenScale"};

bool starts_with(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Option names are matched without regard to case, as the engine matches them.
bool names_option(const std::string& text, const char* name) {
  return strncasecmp(text.c_str(), name, std::strlen(name)) == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The option text, which the engine takes from one character after "setoption name", or the
// empty text for any other line.
std::string option_text(const std::string& line) {
  return starts_with(line, "setoption name") && line.size() > 15 ? line.substr(15) : std::string();
}

bool names_piece_scale(const std::string& line) {
  const std::string text = option_text(line);
  for (const char* name : PIECE_SCALES)
    if (names_option(text, name)) return true;
  return false;
}

bool asks_for_large_table(const std::string& line) {
  static constexpr const char* SIZE_OPTIONS[] = {"Hash", "TranspositionalTabularSizing", "PawnsHash",
                                                 "PawnsZobrist", "LurraTotalBaseCacheSize"};
  const std::string text = option_text(line);
  bool sized = false;
  for (const char* name : SIZE_OPTIONS) sized = sized || names_option(text, name);
  // The value starts one character after the word "value", whatever that character is.
  const size_t value = text.find("value");
  if (!sized || value == std::string::npos) return false;
  const size_t number = value + 5 < text.size() ? value + 6 : value + 5;
  return std::strtoll(text.c_str() + number, nullptr, 10) > LARGEST_TABLE_MB;
}

// Where the depth of "go perft N" starts, as the go command finds it (the second word is
// exactly "perft", words split on any blank), or npos for any other line.
size_t perft_depth_at(const std::string& line) {
  size_t at = line.find_first_of(" \t");
  if (at == std::string::npos) return at;
  at = line.find_first_not_of(" \t", at);
  if (at == std::string::npos || line.compare(at, 5, "perft") != 0) return std::string::npos;
  const char after = at + 5 < line.size() ? line[at + 5] : '\0';
  return is_blank(after) || after == '\0' ? at + 5 : std::string::npos;
}

bool is_perft(const std::string& line) { return perft_depth_at(line) != std::string::npos; }

bool is_deep_perft(const std::string& line) {
  return is_perft(line) && std::atoi(line.c_str() + perft_depth_at(line)) > MAX_PERFT_DEPTH;
}

void dispatch(const std::string& line) {
  const size_t length = std::min(line.size(), shell::COMMAND_BUFFER_SIZE - 2);
  std::memcpy(shell::command_buffer, line.data(), length);
  shell::command_buffer[length] = '\0';
  shell::command_buffer[length + 1] = '\0';
  shell::dispatch_command(shell::main_position);
}

// Options are matched by the start of the option text, as the engine matches them.
void restore_start_state(const std::vector<std::string>& changed_options) {
  for (const char* option : DEFAULT_OPTIONS) {
    const std::string name(option, std::strchr(option, ' '));
    bool changed = false;
    for (const std::string& text : changed_options) changed = changed || names_option(text, name.c_str());
    if (!changed) continue;
    std::string text = option;
    text.push_back('\0');
    shell::set_option(text.data());
  }
  shell::input_suspended = false;
  shell::read_fen(shell::main_position, shell::START_FEN);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  if (size > 16384) return 0;
  // The option texts of the previous input's setoption lines.
  static std::vector<std::string> changed_options;
  restore_start_state(changed_options);
  changed_options.clear();

  const std::string input(reinterpret_cast<const char*>(data), size);
  int lines = 0, searches = 0;
  for (size_t start = 0; start < input.size() && lines < MAX_LINES; ++lines) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, line.find('\0'));

    if (line == "quit" || asks_for_large_table(line) || is_deep_perft(line) || names_piece_scale(line))
      continue;
    if (starts_with(line, "setoption name")) changed_options.push_back(option_text(line));
    const bool searches_now = (starts_with(line, "go") && !is_perft(line)) || starts_with(line, "benchmark");
    if (searches_now) {
      if (++searches > MAX_SEARCHES) continue;
      if (line == "benchmark") line = "benchmark go movetime 1000";
      line += NODE_LIMIT_WORDS;
    }
    try {
      dispatch(line);
    } catch (const fuzz::FatalExit&) {
      return 0;  // the program would have ended here with its message, by design
    }
    if (search::search_is_running()) fuzz::report_fault("a command returned with a search still running");
  }
  return 0;
}
