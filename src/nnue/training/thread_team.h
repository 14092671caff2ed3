// A fixed team of threads that run one task together, each with its own index, as often as
// the trainer needs (twice per mini-batch), without starting a thread each time.
#pragma once

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

namespace training {

class ThreadTeam {
 public:
  explicit ThreadTeam(int size);  // the calling thread is member 0
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int size() const { return size_; }
  // Runs task(0) ... task(size - 1) at once and returns when all have finished.
  void run(const std::function<void(int)>& task);
  // Within a task: waits until every member has come here (each member the same number of
  // times); what each wrote before is visible to all after.
  void meet() { meeting_.arrive_and_wait(); }

 private:
  void member_loop(int index);

  int size_;
  std::barrier<> start_, finish_, meeting_;
  const std::function<void(int)>* task_ = nullptr;
  bool closing_ = false;
  std::vector<std::thread> members_;
};

}  // namespace training
