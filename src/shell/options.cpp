// The uci reply with the advertised options, and setoption.  Option names are matched by
// prefix without regard to case, in a fixed order; values after the word "value" are
// clamped, never rejected.
#include "shell/options.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "eval/eval_cache.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval/material_table.h"
#include "eval/pawn_hash.h"
#include "io/output.h"
#include "nnue/network_choice.h"
#include "search/driver_state.h"
#include "search/search_options.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "shell/main_position.h"
#include "shell/strength_level.h"
#include "shell/tablebase_calls.h"

namespace shell {

bool titanic_mode = true;
int buffer_time = 0;
int output_delay = 0;
bool alternative_time_usage = false;
int move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
int threads_option = 1;
bool multiprocessor_option = true;
bool show_wdl = false;
bool chess960_option = false;
char triplebase_directory[DIRECTORY_TEXT_SIZE] = "";
char totalbase_directory[DIRECTORY_TEXT_SIZE] = "";

namespace {

// The option texts of the uci reply that name this engine's makers.
constexpr const char* AUTHOR_LINE = "id author the Quarnel developers\n";
constexpr const char* RIGHTS_LINE =
    "id rights Copyright the Quarnel developers; free to use, study and share\n";
constexpr const char* DEDICATION_LINE =
    "id dedication To everyone who plays chess for the joy of it\n";
// Shown by front ends that list what an engine says about itself.
constexpr const char* ENGINE_ABOUT = "Quarnel, a UCI chess engine by the Quarnel developers";

// The protocol's option names are not case sensitive: "hash" is Hash.
bool name_is(const char* text, const char* name) {
  return strncasecmp(text, name, std::strlen(name)) == 0;
}

// How the protocol writes an empty string value, in option lines and in setoption.
constexpr const char* EMPTY_TEXT = "<empty>";

// The text after "value " anywhere in the option text, or null when there is no "value".
// "<empty>" stands for the empty text.
const char* value_text(const char* text) {
  const char* found = std::strstr(text, "value");
  if (!found) return nullptr;
  const char* v = found[5] ? found + 6 : found + 5;  // "value" ending the line gives ""
  return std::strcmp(v, EMPTY_TEXT) == 0 ? "" : v;
}

// atoi, without its undefined overflow: out-of-range numbers saturate.
int integer_of(const char* text) {
  return int(std::clamp<long long>(std::strtoll(text, nullptr, 10), INT32_MIN, INT32_MAX));
}

// "true" and "false" switch; any other text keeps the value.
void set_boolean(bool& option, const char* text) {
  if (std::strcmp(text, "true") == 0)
    option = true;
  else if (std::strcmp(text, "false") == 0)
    option = false;
}

const char* boolean_text(bool b) { return b ? "true" : "false"; }

// The advertised option lines, in the order the protocol's own examples and every front
// end's parser expect: name, type, default, then min and max.
void advertise_spin(const char* name, int default_value, int low, int high) {
  io::uci_print("option name %s type spin default %d min %d max %d\n", name, default_value, low,
                high);
}
void advertise_check(const char* name, bool default_value) {
  io::uci_print("option name %s type check default %s\n", name, boolean_text(default_value));
}
void advertise_string(const char* name, const char* default_value) {
  io::uci_print("option name %s type string default %s\n", name,
                default_value[0] ? default_value : EMPTY_TEXT);
}

void set_hash(const char* text) {
  const search::TTResizeResult r = search::tt_resize(integer_of(text));
  if (!r.ok)
    io::uci_print("info string transposition table not resized: out of memory, kept %d MB\n",
                  int(r.mb));
  io::uci_print("Optional TranspositionalTabularSizing %d\n", int(r.mb));
}

void set_pawns_hash(const char* text) {
  const eval::PawnHashResize r = eval::set_pawn_hash_size(integer_of(text));
  if (!r.allocated)
    io::uci_print("info string pawn hash not resized: out of memory, kept %d MB\n", r.megabytes);
  io::uci_print("Optional PawnsZobrist %d\n", r.megabytes);
}

void set_ranged(int& option, const char* text, int low, int high, const char* echo) {
  option = std::clamp(integer_of(text), low, high);
  io::uci_print(echo, option);
}

// A spin value outside its range is clamped into it, and the front end is told.
void set_clamped(int& option, const char* name, const char* text, int low, int high) {
  const int given = integer_of(text);
  option = std::clamp(given, low, high);
  if (option != given)
    io::uci_print("info string %s %s is outside %d to %d: set to %d\n", name, text, low, high, option);
}

struct PieceValueOption {
  const char* name;
  int eval::PieceValueSettings::*setting;
  int low, high;
  const char* echo;
};
constexpr PieceValueOption PIECE_VALUE_OPTIONS[] = {
    {"BishopPairScale", &eval::PieceValueSettings::bishop_pair, 0, 150,
     "Optional BishopPairScale %d\n"},
    {"PawnScale", &eval::PieceValueSettings::pawn, 50, 200, "Optional PawnScale %d\n"},
    {"KnightScale", &eval::PieceValueSettings::knight, 150, 500, "Optional KnightScale %d\n"},
    {"BishopScale", &eval::PieceValueSettings::bishop, 150, 500, "Optional BishopScale %d\n"},
    {"RookScale", &eval::PieceValueSettings::rook, 300, 700, "Optional RookScale %d\n"},
    {"QueenScale", &eval::PieceValueSettings::queen, 500, 1500, "Optional QueenScale %d\n"},
};

// A piece value changes the material table, whose scores the evaluation cache holds.
void set_piece_value(const PieceValueOption& option, const char* text) {
  set_ranged(eval::piece_values.*option.setting, text, option.low, option.high, option.echo);
  eval::piece_values_changed();
}

// The directory is the whole rest of the line, blanks included, cut to the buffer.
void store_directory(char (&directory)[DIRECTORY_TEXT_SIZE], const char* text) {
  std::strncpy(directory, text, DIRECTORY_TEXT_SIZE - 1);
  directory[DIRECTORY_TEXT_SIZE - 1] = '\0';
}

// The advertised range of LurraTotalBaseCacheSize; a value outside it is clamped, as for
// every spin option, before the cache is rebuilt.
constexpr int MIN_TOTALBASE_CACHE_MB = 1, MAX_TOTALBASE_CACHE_MB = 1024;

// The largest power of two not above the value; values below 2 give 1.
int64_t power_of_two_at_most(int64_t v) {
  int64_t p = 1;
  while (p <= v / 2) p *= 2;
  return p;
}

// Use NNUE and EvalFile: what became of the choice is told in one line; scores the other
// evaluation gave leave the evaluation cache.
void report_network_choice(const nnue::ChoiceOutcome& outcome) {
  if (!outcome.message.empty()) io::uci_print("info string %s\n", outcome.message.c_str());
  if (outcome.evaluation_changed) eval::clear_eval_cache();
}

}  // namespace

void set_option_defaults(int processors) {
  titanic_mode = true;
  buffer_time = 0;
  output_delay = 0;
  alternative_time_usage = false;
  move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
  search::ponder_option = false;
  search::multipv_option = 1;
  show_wdl = false;
  threads_option = std::clamp(processors, 1, board::MAX_THREADS);
  multiprocessor_option = true;
  chess960_option = false;
  triplebase_directory[0] = '\0';
  totalbase_directory[0] = '\0';
  limit_strength_option = false;
  elo_option = DEFAULT_ELO;
  skill_option = MAX_SKILL;
  analyse_mode_option = false;
  fixed_seed_option = 0;
}

int search_thread_count() { return multiprocessor_option ? threads_option : 1; }

void uci_reply() {
  io::uci_print("id name %s %s\n", QUARNEL_VERSION_LABEL, "");
  io::uci_print("%s", AUTHOR_LINE);
  io::uci_print("%s", RIGHTS_LINE);
  io::uci_print("%s", DEDICATION_LINE);
  advertise_spin("Hash", 32, 1, 65536);
  advertise_check("Multiprocessor", true);
  advertise_spin("Threads", threads_option, 1, board::MAX_THREADS);
  // Front ends ponder only with an engine that declares the option.
  advertise_check("Ponder", false);
  advertise_spin("Move Overhead", DEFAULT_MOVE_OVERHEAD_MS, 0, MAX_MOVE_OVERHEAD_MS);
  advertise_check("UCI_Chess960", false);
  advertise_string("LurraTripleBaseDir", triplebase_directory);
  advertise_string("LurraTotalBaseDir", totalbase_directory);
  advertise_spin("LurraTotalBaseCacheSize", 1, MIN_TOTALBASE_CACHE_MB, MAX_TOTALBASE_CACHE_MB);
  advertise_spin("MultiPV", 1, 1, search::MAX_MULTIPV);
  advertise_check("UCI_ShowWDL", false);
  advertise_check("Use NNUE", false);
  advertise_string("EvalFile", nnue::network_file_option().c_str());
  advertise_check("UCI_LimitStrength", false);
  advertise_spin("UCI_Elo", DEFAULT_ELO, MIN_ELO, MAX_ELO);
  advertise_spin("Skill Level", MAX_SKILL, 0, MAX_SKILL);
  io::uci_print("option name Clear Hash type button\n");
  advertise_check("UCI_AnalyseMode", false);
  advertise_string("UCI_Opponent", "");
  advertise_string("UCI_EngineAbout", ENGINE_ABOUT);
  io::uci_print("uciok\n");
}

void set_option(char* text) {
  // Every test is made on every call; no two names share the prefix they are compared by.
  // The one button: its name comes without a value.
  if (name_is(text, "Clear Hash")) {
    clear_hash();
    return;
  }
  const char* v = value_text(text);
  if (!v) return;  // a name without a value does nothing
  if (name_is(text, "Hash") || name_is(text, "TranspositionalTabularSizing")) set_hash(v);
  if (name_is(text, "PawnsHash") || name_is(text, "PawnsZobrist")) set_pawns_hash(v);
  if (name_is(text, "TitanicMode")) set_boolean(titanic_mode, v);
  if (name_is(text, "SmoothScaling")) {
    set_boolean(search::smooth_scaling, v);
    io::uci_print("readyok\n");
  }
  if (name_is(text, "BufferTime")) set_ranged(buffer_time, v, 0, 10000, "Optional BufferTime %d\n");
  if (name_is(text, "OutputDelay"))
    set_ranged(output_delay, v, 0, 60000, "Optional OutputDelay %d\n");
  if (name_is(text, "AlternativeTimeUsage")) {
    set_boolean(alternative_time_usage, v);
    io::uci_print("Optional AlternativeTimeUsage %s\n", boolean_text(alternative_time_usage));
  }
  if (name_is(text, "Move Overhead"))
    set_ranged(move_overhead_ms, v, 0, MAX_MOVE_OVERHEAD_MS, "Optional Move Overhead %d\n");
  if (name_is(text, "Ponder")) {
    set_boolean(search::ponder_option, v);
    io::uci_print("Optional Ponder %s\n", boolean_text(search::ponder_option));
  }
  for (const PieceValueOption& option : PIECE_VALUE_OPTIONS)
    if (name_is(text, option.name)) set_piece_value(option, v);
  if (name_is(text, "LurraTripleBaseDir")) {
    store_directory(triplebase_directory, v);
    io::uci_print("Optional LurraTripleBaseDir %s\n", triplebase_directory);
    load_triplebases(triplebase_directory);
  }
  if (name_is(text, "LurraTotalBaseDir")) {
    store_directory(totalbase_directory, v);
    io::uci_print("Optional LurraTotalBaseDir %s\n", totalbase_directory);
    register_totalbases(totalbase_directory);
  }
  if (name_is(text, "LurraTotalBaseCacheSize"))
    resize_totalbase_cache(power_of_two_at_most(
        std::clamp(integer_of(v), MIN_TOTALBASE_CACHE_MB, MAX_TOTALBASE_CACHE_MB)));
  // Stored now; the parallel search takes them into account.  Neither prints anything.
  if (name_is(text, "Threads")) threads_option = std::clamp(integer_of(v), 1, board::MAX_THREADS);
  if (name_is(text, "Multiprocessor")) set_boolean(multiprocessor_option, v);
  // The analysis options answer nothing, as front ends expect of standard options.
  if (name_is(text, "MultiPV"))
    search::multipv_option = std::clamp(integer_of(v), 1, search::MAX_MULTIPV);
  if (name_is(text, "UCI_ShowWDL")) set_boolean(show_wdl, v);
  if (name_is(text, "Use NNUE")) {
    bool on = nnue::use_network_option();
    set_boolean(on, v);
    report_network_choice(nnue::set_use_network(on));
  }
  if (name_is(text, "EvalFile")) report_network_choice(nnue::set_network_file(v));
  // Not advertised: for measuring the network's scale against the search's margins.
  if (name_is(text, "NetworkScale")) eval::network_scale_percent = std::clamp(integer_of(v), 50, 200);
  // A reduced level is read from these when a search starts, so their order does not matter.
  if (name_is(text, "UCI_LimitStrength")) set_boolean(limit_strength_option, v);
  if (name_is(text, "UCI_Elo")) set_clamped(elo_option, "UCI_Elo", v, MIN_ELO, MAX_ELO);
  if (name_is(text, "Skill Level")) set_clamped(skill_option, "Skill Level", v, 0, MAX_SKILL);
  if (name_is(text, "LevelSeed")) {
    fixed_seed_option = std::strtoull(v, nullptr, 10);
    draw_game_seed();
  }
  // UCI_AnalyseMode: every search at full strength, whatever the level.
  if (name_is(text, "UCI_AnalyseMode")) set_boolean(analyse_mode_option, v);
  // UCI_Opponent and UCI_EngineAbout are accepted and change nothing: the engine plays every
  // opponent alike.
  // Read by the next position command (and ucinewgame's start position).
  if (name_is(text, "UCI_Chess960")) set_boolean(chess960_option, v);
}

}  // namespace shell
