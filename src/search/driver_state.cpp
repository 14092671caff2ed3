#include "search/driver_state.h"

#include "board/score_range.h"

namespace search {

RootMove root_moves[MAX_ROOT_MOVES];
std::atomic<int> root_score{0};
std::atomic<board::Move> best_move{0};
std::atomic<int> best_move_depth{0};
int previous_search_depth = 1000;
int previous_iteration_score = -board::MATE;
bool analysis_mode = false;
std::atomic<bool> easy_move{false};
std::atomic<bool> score_dropped{false};
std::atomic<bool> best_move_changing{false};
bool hash_shortcut_armed = false;
bool searchmoves_given = false;
uint32_t searchmoves_list[MAX_SEARCHMOVES];
bool ponder_option = false;
int multipv_option = 1;
std::atomic<bool> info_depth_enabled{false};
std::atomic<int> finished_iteration_seldepth{0};
int max_search_ply = 200;
std::atomic<int64_t> hard_deadline_us{NO_DEADLINE};

}  // namespace search
