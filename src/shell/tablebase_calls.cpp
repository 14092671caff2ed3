#include "shell/tablebase_calls.h"

#include "eval/evaluate.h"
#include "search/driver_state.h"
#include "tablebase/block_cache.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"
#include "tablebase/totalbase_registry.h"
#include "tablebase/triplebase.h"

namespace shell {

void init_tablebases() {
  tablebase::init_tablebases();
  // The evaluation reaches the TripleBases through its hook.
  eval::triplebase_hook = {tablebase::triplebase_probe_ready, tablebase::probe_triplebase};
}

void register_totalbases(const char* directory) { tablebase::register_totalbase_directories(directory); }
void load_triplebases(const char* directory) { tablebase::load_triplebases(directory); }
void resize_totalbase_cache(int64_t megabytes) { tablebase::resize_totalbase_cache(megabytes); }
void allow_triplebase_eval() { tablebase::triplebase_eval_allowed = true; }

bool root_tablebase_probe(board::Position& p) {
  board::Move move = 0;
  if (!tablebase::root_tablebase_probe(p, move)) return false;
  search::best_move = move;
  return true;
}

}  // namespace shell
