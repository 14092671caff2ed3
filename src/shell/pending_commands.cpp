// Stand-ins for the commands whose own files are not written yet: the option command with
// its uci reply, and the benchmark.  Each definition here goes away when its real one
// arrives.
#include "io/output.h"
#include "shell/commands.h"

namespace shell {

// Identification only, so that a controller gets its uciok; the option lines come with the
// option command.
void uci_reply() {
  io::uci_print("id name %s %s\n", QUARNEL_VERSION_LABEL, "");
  io::uci_print("uciok\n");
}

void set_option(char*) {}

void run_benchmark(board::Position&, char*) {}

}  // namespace shell
