/*
 * Points every hook at an empty function, because the depth loop calls print_lines_hook without a
 * null test; to remove a hook, restore its previous value, not nullptr.
 */
#include "search/hooks.h"

namespace search {

namespace {
void no_poll(board::Position&) {}
void no_observer(board::Position&, int) {}
void no_pv_info(board::Position&, board::Move, int, int, int, int) {}
void no_info_depth(int) {}
void no_lines(board::Position&, bool) {}
void no_root_move_report(const board::Position&, board::Move, int) {}
}  // namespace

// These are plain globals, so set one before the search starts.
void (*controller_poll_hook)(board::Position&) = no_poll;
void (*iteration_hook)(board::Position&, int) = no_observer;
void (*print_pv_info_hook)(board::Position&, board::Move, int, int, int, int) = no_pv_info;
void (*print_info_depth_hook)(int) = no_info_depth;
void (*print_lines_hook)(board::Position&, bool) = no_lines;
void (*root_move_started_hook)(const board::Position&, board::Move, int) = no_root_move_report;

}  // namespace search
