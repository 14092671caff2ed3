#include "shell/command_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/setup.h"
#include "eval/describe.h"
#include "io/input.h"
#include "io/output.h"
#include "search/search_control.h"
#include "shell/blanks.h"
#include "shell/clock_delay.h"
#include "shell/commands.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/position_command.h"
#include "shell/search_driver.h"

namespace shell {

namespace {

// The storage of the current line: COMMAND_BUFFER_SIZE bytes, grown for a longer line.
std::vector<char> line_storage(COMMAND_BUFFER_SIZE);

}  // namespace

char* command_buffer = line_storage.data();
bool batch_mode = false;

namespace {

// Standard input has ended: no further line will come, so no stop and no ponderhit either.
bool input_ended = false;

bool is_line(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
bool has_prefix(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}
// The line is the word alone or the word and its arguments after a blank: "go" and
// "go depth 5", not "good" or "gofast".
bool is_command(const char* line, const char* word) {
  const size_t length = std::strlen(word);
  return std::strncmp(line, word, length) == 0 && (line[length] == '\0' || is_blank(line[length]));
}


// A script's last line is often its go: a search with a limit of its own still answers, a
// search that would wait for a stop or a ponderhit is stopped now (and answers too), and the
// process ends once the go is over.
void end_of_input() {
  input_ended = true;
  if (perft_running) return;  // a perft count has its own end, and its answer comes first
  if (!go_in_progress()) end_process(0);
  if (search::infinite_search() || search::pondering() || !search::current_limits().has_own_end()) request_stop();
}

}  // namespace

void end_process(int status) {
  std::fflush(stdout);
  std::_Exit(status);  // no static destructors: helper threads may still use the tables
}

void request_stop() {
  stop_requested = true;
  input_suspended = true;
  search::request_stop();
}

bool input_has_ended() { return input_ended; }

bool input_available() {
  return !input_suspended && !batch_mode && !input_ended && io::input_pending(MAX_LINE_LENGTH);
}

void read_command_line(board::Position& p) {
  if (input_suspended || batch_mode) return;
  const io::LineRead read = input_ended ? io::LineRead::END : io::read_line(line_storage, MAX_LINE_LENGTH);
  if (read == io::LineRead::END) {
    end_of_input();
    return;
  }
  command_buffer = line_storage.data();
  if (read == io::LineRead::TOO_LONG) {
    // Refused whole: any part of it run as a command would be another command.
    io::uci_print("info string line longer than %zu characters ignored\n", MAX_LINE_LENGTH);
    return;
  }
  dispatch_command(p);
}

void dispatch_command(board::Position& p) {
  char* const line = command_buffer;
  if (is_line(line, "ponderhit")) {
    search::ponderhit();
  } else if (is_line(line, "stop")) {
    request_stop();
  } else if (is_command(line, "go")) {
    // A go arriving during a search or a perft, or while a finished infinite or ponder
    // search waits for its stop, would start a search inside the running one.
    if (!go_in_progress() && !perft_running) go_command(p, line);
  } else if (is_line(line, "ucinewgame")) {
    const bool abandons_search = search::search_is_running() || perft_running;
    request_stop();  // leaves a running search or perft; the position stays as it is then
    clock_delays().new_game();  // the next game's first clock follows no move of this one
    if (!abandons_search) new_game(p);
  } else if (is_line(line, "quit")) {
    end_process(0);
  } else if (is_line(line, "isready")) {
    finish_start_up();
    io::uci_print("readyok\n");
  } else if (search::search_is_running() || perft_running) {
    return;  // every other command waits for no one: it is dropped during a search or perft
  } else if (has_prefix(line, "benchmark") && go_in_progress()) {
    // Its searches, like a go, cannot run inside a go that waits for its stop.
  } else if (is_line(line, "benchmark")) {
    char go_text[] = "go movetime 1000";
    run_benchmark(p, go_text);
  } else if (has_prefix(line, "benchmark")) {
    run_benchmark(p, line + 10);
  } else if (has_prefix(line, "position")) {
    position_command(p, line + 9);
  } else if (has_prefix(line, "setoption name")) {
    set_option(line + 15);
  } else if (is_line(line, "uci")) {
    uci_reply();
  } else if (is_line(line, "d")) {
    print_board_command(p);
  } else if (is_line(line, "eval")) {
    io::uci_print("%s", eval::describe_evaluation(p).c_str());
  }
  input_suspended = false;
}

void run_command_loop(board::Position& p) {
  for (;;) {
    read_command_line(p);
    // Between commands nothing points into the line: the room of a long one is given back.
    if (line_storage.size() > COMMAND_BUFFER_SIZE) {
      line_storage.resize(COMMAND_BUFFER_SIZE);
      line_storage.shrink_to_fit();
      command_buffer = line_storage.data();
    }
  }
}

}  // namespace shell
