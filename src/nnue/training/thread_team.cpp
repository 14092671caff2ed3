/*
 * Members from 1 up wait at the start barrier between tasks, while the calling thread joins each
 * run as member 0.
 */
#include "nnue/training/thread_team.h"

#include <algorithm>

namespace training {

ThreadTeam::ThreadTeam(int size) : size_(std::max(size, 1)), start_(size_), finish_(size_), meeting_(size_) {
  for (int i = 1; i < size_; ++i) members_.emplace_back([this, i] { member_loop(i); });
}

ThreadTeam::~ThreadTeam() {
  // Set before the barrier releases the members, who then return without going to finish_.
  closing_ = true;
  start_.arrive_and_wait();
  for (std::thread& t : members_) t.join();
}

void ThreadTeam::member_loop(int index) {
  for (;;) {
    start_.arrive_and_wait();
    if (closing_) return;
    (*task_)(index);
    finish_.arrive_and_wait();
  }
}

void ThreadTeam::run(const std::function<void(int)>& task) {
  // The barriers order these writes before the members' reads.
  task_ = &task;
  start_.arrive_and_wait();
  task(0);
  // Only after this may the caller's task object go away.
  finish_.arrive_and_wait();
}

}  // namespace training
