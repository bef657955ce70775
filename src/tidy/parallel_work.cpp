/*
 * Runs tasks from one shared queue on worker threads and on the thread that waits for them. The
 * queue, the count of running tasks, the stop flag and the first failure are all guarded by one
 * mutex, which is released only while a task runs or a thread sleeps. ForEach and ForEachBlock
 * build on Submit and Wait to spread indices and ranges.
 */
#include "tidy/parallel_work.h"

#include <algorithm>
#include <atomic>

namespace tolvarix {

WorkerPool::WorkerPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

unsigned WorkerPool::ThreadsFor(size_t items) {
  constexpr size_t kSmall = 20000;
  if (items < kSmall) return 0;
  // hardware_concurrency may return 0 when unknown, hence the floor of 1. The caller works too, so
  // 8 hardware threads give 7 extra ones.
  unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return std::min<unsigned>(hw - 1, 63);
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

// Runs the newest queued task with the lock released; false when none is queued.
bool WorkerPool::RunOne(std::unique_lock<std::mutex>& lock) {
  if (tasks_.empty()) return false;
  std::function<void()> task = std::move(tasks_.back());
  tasks_.pop_back();
  ++running_;
  lock.unlock();
  std::exception_ptr error;
  try {
    task();
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  // Only the first exception is kept; later ones are dropped and the remaining tasks still run.
  if (error && !failure_) failure_ = error;
  --running_;
  if (running_ == 0 && tasks_.empty()) idle_.notify_all();
  return true;
}

void WorkerPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
    // Stopping wins over queued work: tasks still in the queue at destruction are not run, so call
    // Wait first.
    if (stop_) return;
    RunOne(lock);
  }
}

// Must not be called from inside a task: that task counts in running_, which then never reaches 0.
void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (RunOne(lock)) continue;
    if (running_ == 0) break;
    idle_.wait(lock, [this] { return !tasks_.empty() || running_ == 0; });
  }
  if (failure_) {
    std::exception_ptr error = failure_;
    failure_ = nullptr;
    std::rethrow_exception(error);
  }
}

void WorkerPool::ForEach(size_t n, const std::function<void(size_t)>& fn) {
  if (n == 0) return;
  // The tasks share this counter and hold references to locals, which stay alive because Wait
  // returns only after the last task.
  std::atomic<size_t> next{0};
  const size_t workers = std::min<size_t>(n, threads_.size() + 1);
  for (size_t w = 0; w < workers; ++w) {
    Submit([&] {
      for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i);
    });
  }
  Wait();
}

void ForEachBlock(WorkerPool& pool, size_t n, size_t block, bool descending,
                  const std::function<void(size_t)>& beforeBlock,
                  const std::function<void(size_t, size_t)>& fn) {
  // Rounds up: n = 4500 with block 2000 gives 3 blocks, and descending starts with [4000, 4500).
  // `block` must not be 0.
  const size_t blocks = (n + block - 1) / block;
  const size_t batch = beforeBlock ? (pool.Threads() + 1) * 8 : std::max<size_t>(blocks, 1);
  // Block k of the walk; the walk runs backwards when descending.
  auto at = [&](size_t k) { return descending ? blocks - 1 - k : k; };
  for (size_t first = 0; first < blocks; first += batch) {
    const size_t last = std::min(blocks, first + batch);
    if (beforeBlock) {
      for (size_t k = first; k < last; ++k) beforeBlock(at(k) * block);
    }
    pool.ForEach(last - first, [&](size_t k) {
      const size_t b = at(first + k);
      fn(b * block, std::min(n, (b + 1) * block));
    });
  }
}

}  // namespace tolvarix
