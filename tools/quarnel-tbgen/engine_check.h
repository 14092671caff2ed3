// Checks of written tablebases with the engine's own reading code: --verify (every TotalBase
// block against its check file, every position of every table probed and compared with the
// generator's solution) and --bench (the cost of a TripleBase probe, of settling a root by the
// TotalBases with several cache sizes, and of cold and warm TotalBase block fetches).
#pragma once

#include <string>

#include "tablebase/generator/endgame_set.h"

namespace tbgen {

// Prepares the engine's tables and registers / loads the files under the two directories
// (the engine's lines go nowhere).
void install_written_files(const std::string& totalbase_dir, const std::string& triplebase_dir);

// Verifies every node's consistency with its moves and every table's probes; prints a summary
// to standard error.  True when nothing disagrees.
bool verify_written_files(const tablebase::gen::EndgameSet& set, bool totalbases, bool triplebases,
                          int threads);

// Measures the probes on random positions of the set's four-man endings; prints to standard
// error.
void benchmark_probes(const tablebase::gen::EndgameSet& set);

}  // namespace tbgen
