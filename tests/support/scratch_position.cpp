/*
 * Keeps one static position and attaches its state stack once, through a static initialiser's
 * lambda.
 */
#include "scratch_position.h"

namespace test_support {

board::Position& scratch_position() {
  static board::Position position;
  static const bool attached = [] {
    board::attach_state_stack(position, board::allocate_state_stack());
    return true;
  }();
  (void)attached;
  return position;
}

}  // namespace test_support
