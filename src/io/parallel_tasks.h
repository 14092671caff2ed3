// Independent pieces of work of a start-up or a rebuild run on the processors this process
// may use, so that filling a large table does not keep the engine from answering.
#pragma once

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "io/processors.h"

namespace io {

// Runs task(0), ..., task(count - 1), each once, spread over up to the usable processors (the
// calling thread takes tasks too), and returns when all are done.  Tasks must not depend on
// each other's order.  When no further thread can be started the calling thread does the rest.
template <typename Task>
void run_in_parallel(int count, const Task& task) {
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
  };
  std::vector<std::thread> helpers;
  const int wanted = std::min(count, usable_processors()) - 1;
  try {
    for (int i = 0; i < wanted; ++i) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers: the tasks are shared by those that started.
  }
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace io
