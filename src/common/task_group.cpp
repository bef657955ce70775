#include "common/task_group.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/platform/machine.h"

namespace tolvarix {

unsigned AvailableCores() { return platform::UsableProcessors(); }

// The process's worker threads. They take the newest task of any listed group that has
// room for one more thread.
class WorkerThreads {
 public:
  static WorkerThreads& Get() {
    static WorkerThreads threads;
    return threads;
  }
  ~WorkerThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    for (auto& t : threads) t.join();
  }

  // Starts threads until `wanted` run or no more can be started; returns how many run.
  unsigned Ensure(unsigned wanted) {
    std::lock_guard<std::mutex> lock(mutex);
    while (threads.size() < wanted && !exhausted) {
      try {
        threads.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        exhausted = true;  // a process or memory limit: go on with the threads there are
      } catch (const std::bad_alloc&) {
        exhausted = true;
      }
    }
    return static_cast<unsigned>(std::min<size_t>(threads.size(), wanted));
  }

  void List(TaskGroup* group) {
    if (group->listed_ || group->limit_ == 0) return;
    group->listed_ = true;
    groups.push_back(group);
  }
  void Unlist(TaskGroup* group) {
    if (!group->listed_) return;
    group->listed_ = false;
    groups.erase(std::find(groups.begin(), groups.end(), group));
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<TaskGroup*> groups;

 private:
  WorkerThreads() = default;

  TaskGroup* Ready() const {
    for (TaskGroup* g : groups) {
      if (!g->tasks_.empty() && g->working_ < g->limit_) return g;
    }
    return nullptr;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      TaskGroup* group = nullptr;
      wake.wait(lock, [&] { return stop || (group = Ready()) != nullptr; });
      if (stop) return;
      std::function<void()> task = std::move(group->tasks_.back());
      group->tasks_.pop_back();
      if (group->tasks_.empty()) Unlist(group);
      ++group->working_;
      group->RunTask(std::move(task), lock);
      --group->working_;
      // The group may take another thread now; the caller may be waiting for its end.
      if (!group->tasks_.empty()) wake.notify_one();
      if (group->unfinished_ == 0) group->done_.notify_all();
    }
  }

  std::vector<std::thread> threads;
  bool stop = false;
  bool exhausted = false;
};

TaskGroup::TaskGroup(unsigned threads) {
  if (threads > 0) limit_ = WorkerThreads::Get().Ensure(threads);
}

TaskGroup::~TaskGroup() {
  if (limit_ == 0 && unfinished_ == 0) return;
  WorkerThreads& shared = WorkerThreads::Get();
  std::unique_lock<std::mutex> lock(shared.mutex);
  // Normally Wait has run; after a failure between Submit and Wait, finish what was
  // started so that no thread still uses this group.
  Drain(lock);
  shared.Unlist(this);
}

unsigned TaskGroup::ThreadsFor(size_t items) {
  constexpr size_t kSmall = 20000;
  if (items < kSmall) return 0;
  return std::min(AvailableCores() - 1, 63u);
}

void TaskGroup::RunTask(std::function<void()> task, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    task();
  } catch (...) {
    error = std::current_exception();
  }
  task = nullptr;  // whatever the task holds is released outside the lock
  lock.lock();
  if (error && !failure_) failure_ = error;
  --unfinished_;
}

void TaskGroup::Submit(std::function<void()> task) {
  WorkerThreads& shared = WorkerThreads::Get();
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    tasks_.push_back(std::move(task));
    ++unfinished_;
    shared.List(this);
  }
  if (limit_ > 0) shared.wake.notify_one();
  done_.notify_all();  // a waiting caller helps with tasks that tasks submit
}

namespace {
thread_local const std::function<void()>* currentPump = nullptr;
}  // namespace

WaitPump::WaitPump(std::function<void()> pump) : pump_(std::move(pump)), previous_(currentPump) {
  currentPump = &pump_;
}

WaitPump::~WaitPump() { currentPump = previous_; }

const std::function<void()>* WaitPump::Current() { return currentPump; }

void TaskGroup::Drain(std::unique_lock<std::mutex>& lock) {
  // With worker threads to do the tasks, a thread with a pump only waits and pumps.
  if (const std::function<void()>* pump = currentPump; pump && limit_ > 0) {
    constexpr auto kPumpInterval = std::chrono::milliseconds(20);
    while (unfinished_ != 0) {
      if (done_.wait_for(lock, kPumpInterval, [this] { return unfinished_ == 0; })) break;
      lock.unlock();
      try {
        (*pump)();
      } catch (...) {
        // A failing pump must not leave the group's tasks running unwatched.
      }
      lock.lock();
    }
    return;
  }
  for (;;) {
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.back());
      tasks_.pop_back();
      if (tasks_.empty()) WorkerThreads::Get().Unlist(this);
      RunTask(std::move(task), lock);
      continue;
    }
    if (unfinished_ == 0) return;
    done_.wait(lock, [this] { return !tasks_.empty() || unfinished_ == 0; });
  }
}

void TaskGroup::Wait() {
  std::unique_lock<std::mutex> lock(WorkerThreads::Get().mutex);
  Drain(lock);
  if (failure_) {
    std::exception_ptr error = failure_;
    failure_ = nullptr;
    std::rethrow_exception(error);
  }
}

void TaskGroup::ForEach(size_t n, const std::function<void(size_t)>& fn) {
  if (n == 0) return;
  std::atomic<size_t> next{0};
  const size_t workers = std::min<size_t>(n, limit_ + 1);
  for (size_t w = 0; w < workers; ++w) {
    Submit([&] {
      for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i);
    });
  }
  Wait();
}

void ForEachBlock(TaskGroup& pool, size_t n, size_t block, bool descending,
                  const std::function<void(size_t)>& beforeBlock,
                  const std::function<void(size_t, size_t)>& fn) {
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

void WorkerTasks::ForEach(size_t n, const std::function<void(size_t)>& fn) {
  TaskGroup group(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max()));
  group.ForEach(n, fn);
}

}  // namespace tolvarix
