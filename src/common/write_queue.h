#pragma once
// WriteQueue: writes filled buffers to safe writes on a thread of its own (or on a few
// pool tasks, one file each at a time), so that the next buffer is filled while the last
// one goes to disk. Its few output buffers are used again and again: fresh memory costs
// more to touch than to copy into.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/safe_file_writer.h"

namespace tolvarix {

class TaskGroup;

// An output buffer: allocated once, filled from its start each time it is used.
struct WriteBuffer {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t size = 0;
  char* End() { return data.get() + size; }
  size_t Room() const { return capacity - size; }
  void Append(const char* bytes, size_t n) {
    std::memcpy(data.get() + size, bytes, n);
    size += n;
  }
};

class WriteQueue {
 public:
  // `buffers` output buffers, each reserved to `bufferSize` bytes; one thread of its own
  // writes everything, in the order queued.
  WriteQueue(size_t bufferSize, size_t buffers);
  // The same, written by up to `writers` tasks of `group` instead, so that several files
  // go out at once: each file's bytes still in the order queued, never two writes to one
  // file at a time. With no writers, a thread of its own as above. The group outlives
  // the queue; tasks it runs after the queue has gone find nothing to write.
  WriteQueue(size_t bufferSize, size_t buffers, TaskGroup& group, unsigned writers);
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // An empty output buffer to fill; waits while every buffer is queued.
  WriteBuffer& Acquire();
  // Queues an acquired buffer for `target`, which must stay open until Drain.
  void Submit(SafeFileWriter& target, WriteBuffer& buffer);
  // Queues bytes the caller owns; `hold` keeps them alive until they are written.
  void SubmitHeld(SafeFileWriter& target, std::string_view bytes, std::shared_ptr<const void> hold);
  // Queues the start of the disk on what was queued for `target` before (its last bytes).
  void SubmitWriteback(SafeFileWriter& target);
  // Gives back a buffer acquired but not submitted.
  void Release(WriteBuffer& buffer);
  size_t BufferSize() const { return bufferSize_; }
  // Waits until everything queued is written. The targets may be committed after it.
  void Drain();

 private:
  // Shared with the writing tasks, which may run after the queue has gone (finding
  // nothing left to write by then).
  struct State;
  void AddBuffers(size_t buffers);
  void StartThread();
  void Queue(SafeFileWriter& target, std::string_view bytes, WriteBuffer* buffer,
             std::shared_ptr<const void> hold, bool writeback = false);

  size_t bufferSize_;
  std::shared_ptr<State> state_;
  bool inline_ = false;
  std::thread thread_;
};

// One output file written through a WriteQueue with the safe write.
class StreamedFile {
 public:
  StreamedFile(WriteQueue& queue, TemporaryFiles* temporaries)
      : queue_(queue), writer_(temporaries) {}
  // Not committed: the queue lets go of it first, then the temporary file goes.
  ~StreamedFile() { queue_.Drain(); }
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  bool Open(const std::string& path) { return open_ = writer_.Open(path); }
  bool OpenStandardOutput() { return open_ = writer_.OpenStandardOutput(); }
  bool IsOpen() const { return open_; }
  WriteBuffer& Acquire() { return queue_.Acquire(); }
  // Queues `buffer` (from Acquire); a file that failed to open takes nothing.
  void Submit(WriteBuffer& buffer) {
    if (open_) {
      queue_.Submit(writer_, buffer);
    } else {
      queue_.Release(buffer);
    }
  }
  void SubmitHeld(std::string_view bytes, std::shared_ptr<const void> hold) {
    if (open_) queue_.SubmitHeld(writer_, bytes, std::move(hold));
  }
  // After the last bytes: the disk starts on them while the next files are written.
  void StartWriteback() {
    if (open_) queue_.SubmitWriteback(writer_);
  }
  // Writes what is queued, then cuts the file back to its first `size` bytes.
  bool Truncate(std::uint64_t size) {
    queue_.Drain();
    return open_ && writer_.Truncate(size);
  }
  // Writes what is queued, then syncs and renames.
  bool Commit() {
    queue_.Drain();
    return open_ && writer_.Commit();
  }
  WriteQueue& Queue() { return queue_; }
  const std::string& Error() const { return writer_.Error(); }

 private:
  WriteQueue& queue_;
  SafeFileWriter writer_;
  bool open_ = false;
};

}  // namespace tolvarix
