#pragma once
// A small pool of worker threads for the heavy steps of the sorting operations. Work is
// split into independent pieces, so what the pool computes never depends on how the
// pieces were scheduled.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvarix {

class WorkerPool {
 public:
  // `threads` extra threads beside the caller; 0 runs everything on the caller.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A pool sized for `items` pieces of work: no threads for small lists.
  static unsigned ThreadsFor(size_t items);

  unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

  // Queues a task; tasks may submit further tasks.
  void Submit(std::function<void()> task);
  // Runs queued tasks on the caller too until every task has finished. The first
  // exception a task threw is rethrown here.
  void Wait();
  // Runs fn(i) for every i in [0, n) and returns when all have run.
  void ForEach(size_t n, const std::function<void(size_t)>& fn);

 private:
  void WorkerLoop();
  bool RunOne(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  size_t running_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// Runs fn(begin, end) over [0, n) cut into blocks of `block` on the pool. Before a block
// runs, beforeBlock(begin) is called on the calling thread (for the yields of long
// loops); blocks go a batch at a time, from the last to the first when `descending`.
void ForEachBlock(WorkerPool& pool, size_t n, size_t block, bool descending,
                  const std::function<void(size_t)>& beforeBlock,
                  const std::function<void(size_t, size_t)>& fn);

}  // namespace tolvarix
