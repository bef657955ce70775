#pragma once
// ChunkReader: reads a file in chunks on a thread of its own, into a few buffers that are
// used again and again, so that the next chunk is read while the last one is worked on
// and a file of any size needs no more memory than those buffers.

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/file_reading.h"

namespace tolvarix {

class ChunkReader {
 public:
  // One chunk of the file. Holding it keeps its buffer from being read into again, so a
  // writer may write straight from it; dropping it gives the buffer back.
  using Chunk = std::shared_ptr<const std::string_view>;

  // `buffers` buffers of `chunkSize` bytes, allocated once. With `parallel`, a regular
  // file's chunk is read in pieces at once.
  ChunkReader(size_t chunkSize, size_t buffers, ParallelTasks parallel = {});
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // Starts reading `fd`, which the reader closes when done with it. Stops the read of
  // an earlier descriptor first.
  void Start(int fd);
  // The next chunk in file order; null at the end of the file or after a failed read
  // (then Failed() is true).
  Chunk Next();
  // Stops reading the current file early and closes it. Chunks still held stay valid.
  void Stop();
  bool Failed() const { return failed_; }
  // The reason of a failed read (an errno value).
  int Error() const { return error_; }
  // After the end of a regular file: true when it is not what it was at Start, by its size,
  // modification or change time, or by the bytes read (it was rewritten or cut meanwhile).
  bool Changed() const;

 private:
  struct Pool;
  // Reads one chunk of `fd` into a free buffer; false at the end or after a failure.
  bool ReadOne(int fd);

  size_t chunkSize_;
  ParallelTasks parallel_;
  bool regular_ = false;
  std::uint64_t offset_ = 0;  // of the next chunk, in a regular file
  std::shared_ptr<Pool> pool_;
  std::thread thread_;
  int inlineFd_ = -1;  // read on the caller's thread when no thread could start
  bool failed_ = false;
  int error_ = 0;
  struct stat start_ {};
  std::uint64_t startOffset_ = 0;
};

}  // namespace tolvarix
