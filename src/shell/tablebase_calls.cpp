#include "shell/tablebase_calls.h"

namespace shell {

// Placeholders until the tablebase registry, the TripleBase loader and the probes are
// written: no tablebase is ever registered or loaded, so no probe can answer.
void init_tablebases() {}
void register_totalbases(const char*) {}
void load_triplebases(const char*) {}
void resize_totalbase_cache(int64_t) {}
void allow_triplebase_eval() {}
bool root_tablebase_probe(board::Position&) { return false; }

}  // namespace shell
