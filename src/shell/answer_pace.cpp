/*
 * Holds back a settled answer by polling: each pass rereads the stop flag and the clock, then
 * serves waiting input or sleeps a millisecond.
 */
#include "shell/answer_pace.h"

#include <chrono>
#include <thread>

#include "shell/command_loop.h"
#include "shell/main_position.h"

namespace shell {

void keep_answer_pace(const search::SearchLimits& limits) {
  const int64_t floor_us = limits.level.answer_floor_us;
  while (!search::stop_requested() && search::search_elapsed_us() < floor_us) {
    if (input_available())
      read_command_line(main_position);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace shell
