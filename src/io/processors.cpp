/*
 * Counts the CPUs in the calling thread's affinity mask, falling back to the standard library's
 * count and then to 1.
 */
#include "io/processors.h"

#include <sched.h>

#include <thread>

namespace io {

int usable_processors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int n = CPU_COUNT(&mask);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n ? int(n) : 1;
}

}  // namespace io
