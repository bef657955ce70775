#pragma once
// Parallel steps of the heavy operations. The process keeps one set of worker threads,
// sized by the cores it may run on and started on first use, so that the phases of a
// run (reading, keying, sorting, writing) share them instead of starting their own. Work
// is split into independent pieces, so what is computed never depends on how the pieces
// were scheduled.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace tolvarix {

// The cores this process may run on (its affinity mask, which taskset and cpusets
// narrow); at least 1.
unsigned AvailableCores();

// Runs fn(i) for every i in [0, n), perhaps several at once, and returns when all ran: what
// the file readers ask of a task group (and a test of piece order hands them instead).
class IndexedTasks {
 public:
  virtual void ForEach(size_t n, const std::function<void(size_t)>& fn) = 0;

 protected:
  IndexedTasks() = default;
  ~IndexedTasks() = default;
  IndexedTasks(const IndexedTasks&) = default;
  IndexedTasks& operator=(const IndexedTasks&) = default;
};

// A group of tasks run on the calling thread and on up to `threads` of the process's
// worker threads. Groups are independent: several may run at once, from several threads.
class TaskGroup final : public IndexedTasks {
 public:
  // `threads` worker threads beside the caller at most; 0 runs everything on the caller.
  // Fewer run when fewer could be started: the caller alone, at worst, and never a failure.
  explicit TaskGroup(unsigned threads);
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // The thread count for `items` pieces of work: none for small lists, otherwise one less
  // than the available cores.
  static unsigned ThreadsFor(size_t items);

  // The worker threads this group may use beside the caller.
  unsigned Threads() const { return limit_; }

  // Queues a task; tasks may submit further tasks.
  void Submit(std::function<void()> task);
  // Runs this group's queued tasks on the caller too until every one has finished. The
  // first exception a task threw is rethrown here.
  void Wait();
  // Runs fn(i) for every i in [0, n) and returns when all have run.
  void ForEach(size_t n, const std::function<void(size_t)>& fn) override;

 private:
  friend class WorkerThreads;
  // Runs `task` with the shared lock released; records its failure and its end.
  void RunTask(std::function<void()> task, std::unique_lock<std::mutex>& lock);
  void Drain(std::unique_lock<std::mutex>& lock);

  unsigned limit_ = 0;
  unsigned working_ = 0;  // worker threads inside one of this group's tasks
  size_t unfinished_ = 0;
  bool listed_ = false;  // among the groups the worker threads take tasks from
  std::deque<std::function<void()>> tasks_;
  std::condition_variable done_;
  std::exception_ptr failure_;
};

// Each ForEach in a task group of its own over all the worker threads, made only then: a
// reader handed one starts no thread before it has pieces to read, so a file too large for
// the memory left is told as such, not as a thread that could not start.
class WorkerTasks final : public IndexedTasks {
 public:
  void ForEach(size_t n, const std::function<void(size_t)>& fn) override;
};

// While one lives on a thread, a Wait() there whose group has worker threads leaves the
// tasks to them and calls `pump` every few milliseconds instead of helping: the window's
// thread keeps painting while a sort that does not yield runs beside it. Nests.
class WaitPump {
 public:
  explicit WaitPump(std::function<void()> pump);
  ~WaitPump();
  WaitPump(const WaitPump&) = delete;
  WaitPump& operator=(const WaitPump&) = delete;

  // The pump of the calling thread, or null.
  static const std::function<void()>* Current();

 private:
  std::function<void()> pump_;
  const std::function<void()>* previous_;
};

// Runs fn(begin, end) over [0, n) cut into blocks of `block` on the pool. Before a block
// runs, beforeBlock(begin) is called on the calling thread (for the yields of long
// loops); blocks go a batch at a time, from the last to the first when `descending`.
void ForEachBlock(TaskGroup& pool, size_t n, size_t block, bool descending,
                  const std::function<void(size_t)>& beforeBlock,
                  const std::function<void(size_t, size_t)>& fn);

}  // namespace tolvarix
