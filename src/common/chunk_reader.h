#pragma once
// ChunkReader: reads a file in chunks on a thread of its own, into a few buffers that are
// used again and again, so that the next chunk is read while the last one is worked on
// and a file of any size needs no more memory than those buffers.
//
// Its contract is three calls, as a line buffer's, between Start and Stop:
//
//   reader.Start(fd);
//   while (reader.Fill()) {          // waits for the next chunk, in file order
//     Use(reader.Buffer());          // its bytes, and the hold that keeps them
//     reader.Consume();              // done with it here
//   }
//   reader.Stop();                   // then Failed(), Error(), Changed()
//
// Fill is the only call that waits. A copy of Buffer() outlives Consume: its buffer is
// read into again only once the last copy is dropped, so a writer may write straight
// from it. All three run on the caller's thread; the read-ahead thread fills the free
// buffers meanwhile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

#include "common/file_reading.h"
#include "common/platform/files.h"

namespace tolvarix {

class ChunkReader {
 public:
  // One chunk of the file. Holding it keeps its buffer from being read into again;
  // dropping the last copy gives the buffer back.
  using Chunk = std::shared_ptr<const std::string_view>;

  // `buffers` buffers of `chunkSize` bytes, allocated once. With `pieces`, a regular
  // file's chunk is read in pieces at once, from the read-ahead thread alone: `pieces`
  // must outlive the reader and be used by nothing else meanwhile.
  ChunkReader(size_t chunkSize, size_t buffers, IndexedTasks* pieces = nullptr);
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // Starts reading `fd`, which the reader closes when done with it. Stops the read of
  // an earlier descriptor first.
  void Start(int fd);
  // Makes the next chunk in file order the current one; false at the end of the file or
  // after a failed read (then Failed() is true).
  bool Fill();
  // The current chunk (after a Fill that gave true, until Consume): never empty.
  const Chunk& Buffer() const { return current_; }
  // Lets go of the current chunk.
  void Consume() { current_.reset(); }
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
  struct Read;
  // Reads one chunk of `fd` into a free buffer and queues it; false at the end, after a
  // failure, or when told to stop. Runs on the read-ahead thread (or in Fill without one).
  bool ReadOne(int fd);
  // Fills `data` as far as the file allows, so chunks are few and large.
  Read ReadInto(int fd, char* data);
  // Queues what ReadInto gave, with the markers of the end or a failure.
  void Publish(int fd, size_t buffer, const Read& read);
  // The next queued chunk; waits for it.
  Chunk Take();

  // Fixed at construction.
  size_t chunkSize_;
  IndexedTasks* pieces_;  // may be null
  // Shared with the read-ahead thread and with every chunk handed out (a chunk gives its
  // buffer back to it, even after the reader has gone).
  std::shared_ptr<Pool> pool_;
  // Set by Start, read by the read-ahead thread only while it runs.
  bool regular_ = false;        // the file is a regular one: pieces may be read at offsets
  std::uint64_t offset_ = 0;    // of the next chunk, in a regular file; the thread's alone
  platform::FileStatus start_;  // the file as it stood at Start
  std::uint64_t startOffset_ = 0;
  std::thread thread_;  // the read-ahead thread; not joinable between Stop and Start
  int inlineFd_ = -1;   // read on the caller's thread when no thread could start; else -1
  // The caller's alone.
  Chunk current_;        // between a true Fill and Consume; else null
  bool failed_ = false;  // a failed read was taken from the queue since Start
  int error_ = 0;        // its errno value
};

}  // namespace tolvarix
