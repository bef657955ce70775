#include "common/write_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/task_group.h"

namespace tolvarix {

struct WriteQueue::State {
  struct Job {
    SafeFileWriter* target;
    std::string_view bytes;
    WriteBuffer* buffer;  // to give back after the write, or null
    std::shared_ptr<const void> hold;
    bool writeback = false;  // no bytes: starts the disk on the target's
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<WriteBuffer>> buffers;
  std::vector<WriteBuffer*> free;
  std::deque<Job> jobs;
  std::vector<SafeFileWriter*> busy;  // targets being written now
  bool stop = false;
  // The group's side: where writing tasks run (null: the queue's own thread), how many
  // may run, how many do.
  TaskGroup* run = nullptr;
  unsigned writers = 0;
  unsigned tasks = 0;

  // The first queued job whose file nobody writes now: taking jobs in queue order, one
  // per file at a time, keeps each file's bytes in order.
  std::deque<Job>::iterator Ready() {
    return std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) {
      return std::find(busy.begin(), busy.end(), job.target) == busy.end();
    });
  }

  // Files with bytes queued or being written: more writing tasks than these would find
  // nothing to do, and each one started costs a wake-up.
  size_t FilesWithWork() const {
    std::vector<const SafeFileWriter*> files(busy.begin(), busy.end());
    for (const Job& job : jobs) {
      if (std::find(files.begin(), files.end(), job.target) == files.end()) {
        files.push_back(job.target);
      }
    }
    return files.size();
  }

  // Takes the job at `at` and writes it with the lock released.
  void WriteOne(const std::deque<Job>::iterator& at, std::unique_lock<std::mutex>& lock) {
    Job job = std::move(*at);
    jobs.erase(at);
    busy.push_back(job.target);
    lock.unlock();
    // A writer that failed once refuses the rest and keeps its first reason.
    if (!job.bytes.empty()) job.target->Write(job.bytes);
    if (job.writeback) job.target->StartWriteback();
    job.hold.reset();
    lock.lock();
    if (job.buffer) free.push_back(job.buffer);
    busy.erase(std::find(busy.begin(), busy.end(), job.target));
    changed.notify_all();
  }

  // The body of one writing task: writes while there is a job it may take.
  void WriteWhileReady() {
    std::unique_lock<std::mutex> lock(mutex);
    for (auto at = Ready(); at != jobs.end(); at = Ready()) WriteOne(at, lock);
    --tasks;
    changed.notify_all();
  }

  // The queue's own thread.
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || !jobs.empty(); });
      if (jobs.empty()) return;
      WriteOne(jobs.begin(), lock);
    }
  }
};

WriteQueue::WriteQueue(size_t bufferSize, size_t buffers)
    : bufferSize_(bufferSize), state_(std::make_shared<State>()) {
  AddBuffers(buffers);
  StartThread();
}

WriteQueue::WriteQueue(size_t bufferSize, size_t buffers, TaskGroup& group, unsigned writers)
    : bufferSize_(bufferSize), state_(std::make_shared<State>()) {
  AddBuffers(buffers);
  if (writers == 0) {
    StartThread();
    return;
  }
  state_->run = &group;
  state_->writers = writers;
}

void WriteQueue::AddBuffers(size_t buffers) {
  for (size_t i = 0; i < buffers; ++i) {
    auto buffer = std::make_unique<WriteBuffer>();
    buffer->data = std::make_unique_for_overwrite<char[]>(bufferSize_);
    buffer->capacity = bufferSize_;
    state_->free.push_back(buffer.get());
    state_->buffers.push_back(std::move(buffer));
  }
}

void WriteQueue::StartThread() {
  try {
    thread_ = std::thread([state = state_] { state->Loop(); });
  } catch (const std::system_error&) {
    inline_ = true;  // no thread to be had: every write is done as it is queued
  }
}

WriteQueue::~WriteQueue() {
  if (state_->run) {
    // Tasks still to start find nothing to write; the state stays while they hold it.
    Drain();
    return;
  }
  if (inline_) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  thread_.join();
}

WriteBuffer& WriteQueue::Acquire() {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  while (s.free.empty()) {
    // With pool tasks, waiting is helping: the tasks may not have started yet.
    if (auto at = s.Ready(); s.run && at != s.jobs.end()) {
      s.WriteOne(at, lock);
    } else {
      s.changed.wait(lock);
    }
  }
  WriteBuffer* buffer = s.free.back();
  s.free.pop_back();
  buffer->size = 0;
  return *buffer;
}

void WriteQueue::Release(WriteBuffer& buffer) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->free.push_back(&buffer);
  }
  state_->changed.notify_all();
}

void WriteQueue::Queue(SafeFileWriter& target, std::string_view bytes, WriteBuffer* buffer,
                       std::shared_ptr<const void> hold, bool writeback) {
  State& s = *state_;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.jobs.push_back({&target, bytes, buffer, std::move(hold), writeback});
    if (s.run && s.tasks < s.writers && s.tasks < s.FilesWithWork()) {
      ++s.tasks;
      start = true;
    }
  }
  s.changed.notify_all();
  if (start) {
    try {
      s.run->Submit([state = state_] { state->WriteWhileReady(); });
    } catch (...) {
      // Not started: the job stays queued for the tasks there are, or for Drain.
      std::lock_guard<std::mutex> lock(s.mutex);
      --s.tasks;
    }
  }
}

void WriteQueue::Submit(SafeFileWriter& target, WriteBuffer& buffer) {
  if (inline_) {
    target.Write(std::string_view(buffer.data.get(), buffer.size));
    Release(buffer);
    return;
  }
  Queue(target, std::string_view(buffer.data.get(), buffer.size), &buffer, nullptr);
}

void WriteQueue::SubmitHeld(SafeFileWriter& target, std::string_view bytes,
                            std::shared_ptr<const void> hold) {
  if (inline_) {
    target.Write(bytes);
    return;
  }
  Queue(target, bytes, nullptr, std::move(hold));
}

void WriteQueue::SubmitWriteback(SafeFileWriter& target) {
  if (inline_) {
    target.StartWriteback();
    return;
  }
  Queue(target, {}, nullptr, nullptr, true);
}

void WriteQueue::Drain() {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    if (auto at = s.Ready(); s.run && at != s.jobs.end()) {
      s.WriteOne(at, lock);
      continue;
    }
    if (s.jobs.empty() && s.busy.empty()) return;
    s.changed.wait(lock);
  }
}

}  // namespace tolvarix
