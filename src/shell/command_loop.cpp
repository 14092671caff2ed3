#include "shell/command_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/setup.h"
#include "eval/describe.h"
#include "io/input.h"
#include "io/output.h"
#include "search/stop.h"
#include "shell/commands.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/position_command.h"
#include "shell/search_driver.h"
#include "shell/time_control.h"

namespace shell {

char command_buffer[COMMAND_BUFFER_SIZE];
bool batch_mode = false;

namespace {

// Standard input has ended: no further line will come, so no stop and no ponderhit either.
bool input_ended = false;

bool is_line(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
bool has_prefix(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The stop work that stop and ucinewgame share.
void mark_stopped() {
  stop_requested = true;
  pondering = false;
  infinite_search = false;
  input_suspended = true;
}

void ponderhit() {
  if (!pondering) return;
  ponderhit_received = true;
  pondering = false;
  recheck_time = true;
  extend_hard_limit_at_ponderhit(io::now_us() - search_start_us);
  publish_hard_deadline();
}

// A script's last line is often its go: a search with a limit of its own still answers, a
// search that would wait for a stop or a ponderhit is stopped now (and answers too), and the
// process ends once the go is over.
void end_of_input() {
  input_ended = true;
  if (!go_in_progress()) end_process(0);
  if (infinite_search || pondering || !search_has_limit()) request_stop();
}

}  // namespace

void end_process(int status) {
  std::fflush(stdout);
  std::_Exit(status);  // no static destructors: helper threads may still use the tables
}

void request_stop() {
  mark_stopped();
  // Unwinds the running search to the driver's resume point; input stays suspended until
  // the driver has finished its output.
  if (search_running) throw search::SearchStopped{};
}

bool input_available() {
  return !input_suspended && !batch_mode && !input_ended && io::input_pending();
}

void read_command_line(board::Position& p) {
  if (input_suspended || batch_mode) return;
  if (input_ended || !io::read_line(command_buffer, COMMAND_BUFFER_SIZE)) {
    end_of_input();
    return;
  }
  dispatch_command(p);
}

void dispatch_command(board::Position& p) {
  char* const line = command_buffer;
  if (is_line(line, "ponderhit")) {
    ponderhit();
  } else if (is_line(line, "stop")) {
    request_stop();
  } else if (has_prefix(line, "go")) {
    // A go arriving during a search, or while a finished infinite or ponder search waits
    // for its stop, would start a search inside the running one.
    if (!go_in_progress()) go_command(p, line);
  } else if (is_line(line, "ucinewgame")) {
    const bool abandons_search = search_running;
    request_stop();  // leaves a running search; the position stays as it is then
    if (!abandons_search) new_game(p);
  } else if (is_line(line, "quit")) {
    end_process(0);
  } else if (is_line(line, "isready")) {
    io::uci_print("readyok\n");
  } else if (search_running) {
    return;  // every other command waits for no one: it is dropped during a search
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
  for (;;) read_command_line(p);
}

}  // namespace shell
