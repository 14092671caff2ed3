// The engine binary driven over its standard input and output, for the tests that need a
// whole search with tablebases: send command lines, collect output up to a line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tb_test {

struct EngineSession {
  pid_t pid = -1;
  int to_engine = -1, from_engine = -1;
  std::string pending;

  EngineSession();   // starts QUARNEL_BINARY
  ~EngineSession();  // sends quit, waits, kills it if it hangs
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  void send(const std::string& line);
  // Output lines up to and including the first that starts with `prefix`; stops early on end
  // of output or after `seconds`.
  std::vector<std::string> read_until(const std::string& prefix, int seconds = 120);
};

}  // namespace tb_test
