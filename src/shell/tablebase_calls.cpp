#include "shell/tablebase_calls.h"

#include "eval/evaluate.h"
#include "search/driver_state.h"
#include "tablebase/block_cache.h"
#include "tablebase/totalbase_registry.h"
#include "tablebase/triplebase.h"

// The probes arrive in their own file; until it is in the tree the engine registers and
// loads tablebases but no probe answers.
#if __has_include("tablebase/probe.h")
#include "tablebase/probe.h"
#define QUARNEL_TABLEBASE_PROBES 1
#endif

namespace shell {

void init_tablebases() {
#ifdef QUARNEL_TABLEBASE_PROBES
  tablebase::init_tablebases();
  // The evaluation reaches the TripleBases through its hook.
  eval::triplebase_hook = {tablebase::triplebase_probe_ready, tablebase::probe_triplebase};
#else
  tablebase::init_totalbases();
  tablebase::init_triplebases();
  tablebase::triplebases_loaded = false;
  tablebase::triplebase_eval_allowed = true;
#endif
}

void register_totalbases(const char* directory) { tablebase::register_totalbase_directories(directory); }
void load_triplebases(const char* directory) { tablebase::load_triplebases(directory); }
void resize_totalbase_cache(int64_t megabytes) { tablebase::resize_totalbase_cache(megabytes); }
void allow_triplebase_eval() { tablebase::triplebase_eval_allowed = true; }

bool root_tablebase_probe(board::Position& p) {
#ifdef QUARNEL_TABLEBASE_PROBES
  board::Move move = 0;
  if (!tablebase::root_tablebase_probe(p, move)) return false;
  search::best_move = move;
  return true;
#else
  (void)p;
  return false;
#endif
}

}  // namespace shell
