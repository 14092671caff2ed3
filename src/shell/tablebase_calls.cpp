#include "shell/tablebase_calls.h"

#include <algorithm>
#include <cstdio>

#include "eval/evaluate.h"
#include "search/driver_state.h"
#include "shell/options.h"
#include "shell/wdl_model.h"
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

namespace {

// go searchmoves narrows the root: the ranking keeps the listed moves, in their order.
void keep_listed_moves(tablebase::RootRanking& ranking) {
  const auto listed = [](const tablebase::ScoredRootMove& m) { return search::in_searchmoves(m.move); };
  const auto end = std::stable_partition(ranking.moves, ranking.moves + ranking.count, listed);
  ranking.count = int(end - ranking.moves);
}

}  // namespace

bool root_tablebase_probe(board::Position& p) {
  // Several lines, or a listed move that may not be the best, need every move's score exact;
  // one line of all the moves only the best move's.
  const int wanted = search::multipv_option;
  const bool narrowed = search::analysis_mode && search::searchmoves_given;
  tablebase::RootRanking ranking;
  if (!tablebase::rank_root(p, wanted > 1 || narrowed ? tablebase::RootScores::ALL_EXACT
                                                      : tablebase::RootScores::BEST_EXACT,
                            ranking))
    return false;
  if (narrowed) keep_listed_moves(ranking);
  if (ranking.count == 0) return false;
  switch (tablebase::use_of_ranking(ranking, p.state->rule50)) {
    case tablebase::RootUse::SEARCH:
      return false;
    case tablebase::RootUse::CHOOSE:
      tablebase::search_choices(p, ranking, search::tablebase_root_moves);
      return false;
    case tablebase::RootUse::PLAY:
      break;
  }
  const int lines = std::min(wanted, ranking.count);
  for (int k = 0; k < lines; ++k) {
    const tablebase::ScoredRootMove& m = ranking.moves[k];
    char wdl[48] = "";
    if (show_wdl) {
      // The tables' results are sure: a draw is a draw, whatever a score of 0 says elsewhere.
      const Wdl w = m.score == 0 ? Wdl{0, 1000, 0} : wdl_of(m.score, wdl_material(p));
      std::snprintf(wdl, sizeof wdl, " wdl %d %d %d", w.win, w.draw, w.loss);
    }
    tablebase::print_settled_move(p, m, lines > 1 ? k + 1 : 0, wdl);
  }
  search::best_move = ranking.moves[0].move;
  return true;
}

}  // namespace shell
