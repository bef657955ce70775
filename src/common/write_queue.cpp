#include "common/write_queue.h"

#include <system_error>

namespace tolvarix {

WriteQueue::WriteQueue(size_t bufferSize, size_t buffers) : bufferSize_(bufferSize) {
  for (size_t i = 0; i < buffers; ++i) {
    auto buffer = std::make_unique<WriteBuffer>();
    buffer->data = std::make_unique_for_overwrite<char[]>(bufferSize);
    buffer->capacity = bufferSize;
    free_.push_back(buffer.get());
    buffers_.push_back(std::move(buffer));
  }
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    inline_ = true;  // no thread to be had: every write is done as it is queued
  }
}

WriteQueue::~WriteQueue() {
  if (inline_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

WriteBuffer& WriteQueue::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty(); });
  WriteBuffer* buffer = free_.back();
  free_.pop_back();
  buffer->size = 0;
  return *buffer;
}

void WriteQueue::Release(WriteBuffer& buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(&buffer);
  }
  changed_.notify_all();
}

void WriteQueue::Submit(SafeFileWriter& target, WriteBuffer& buffer) {
  if (inline_) {
    target.Write(std::string_view(buffer.data.get(), buffer.size));
    Release(buffer);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({&target, std::string_view(buffer.data.get(), buffer.size), &buffer, nullptr});
  }
  changed_.notify_all();
}

void WriteQueue::SubmitHeld(SafeFileWriter& target, std::string_view bytes,
                            std::shared_ptr<const void> hold) {
  if (inline_) {
    target.Write(bytes);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({&target, bytes, nullptr, std::move(hold)});
  }
  changed_.notify_all();
}

void WriteQueue::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.empty() && !writing_; });
}

void WriteQueue::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    writing_ = true;
    lock.unlock();
    // A writer that failed once refuses the rest and keeps its first reason.
    if (!job.bytes.empty()) job.target->Write(job.bytes);
    job.hold.reset();
    lock.lock();
    if (job.buffer) free_.push_back(job.buffer);
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace tolvarix
