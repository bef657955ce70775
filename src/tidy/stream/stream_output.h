#pragma once
// The streaming operations' common part: the sources are read a chunk at a time, each
// chunk's entries are judged, and the kept ones are written with their line end while
// the next chunk is read. Nothing holds the whole list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/write_queue.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/address_list.h"
#include "tidy/sort/remove_marked.h"
#include "tidy/stream/stream_rule.h"
#include "tidy/stream/stream_sources.h"

namespace tolvarix {

// Output buffers of the streaming writes, and how many of them.
inline constexpr size_t kStreamBufferSize = size_t{4} << 20;
inline constexpr size_t kStreamBuffers = 3;

class RemovedFile;

// What a stream does with each entry it reads; the plan's kind says which of its rule's
// hooks apply.
enum class StreamKind {
  kCopy,     // every entry written with `lineEnd`
  kFilter,   // the entries the rule's Mark leaves unmarked written with `lineEnd`
  kRewrite,  // each entry written as what the rule's Rewrite makes of it
};

struct StreamPlan {
  StreamKind kind = StreamKind::kCopy;
  // Written after every kept entry (copy and filter).
  std::string_view lineEnd = "\r\n";
  // The operation's rule (stream_rule.h); it outlives the stream. A filter without one
  // keeps every entry; a copy needs one only for its AfterReading.
  StreamRule* rule = nullptr;
  // The file the rule's Dropped writes to. Only with one is Dropped called; what it was
  // told of a source that fails part way is taken back with the source.
  RemovedFile* removed = nullptr;
};

// Appends entries with a line end to an output file through its queue, in order.
class EntryOutput {
 public:
  explicit EntryOutput(StreamedFile& file) : file_(file) {}
  ~EntryOutput() { Flush(); }
  EntryOutput(const EntryOutput&) = delete;
  EntryOutput& operator=(const EntryOutput&) = delete;

  void Add(std::string_view entry, std::string_view lineEnd) {
    const size_t need = entry.size() + lineEnd.size();
    bytes_ += need;
    if (!buffer_ || buffer_->Room() < need) Next(need);
    if (!buffer_) return AddLarge(entry, lineEnd);
    buffer_->Append(entry.data(), entry.size());
    buffer_->Append(lineEnd.data(), lineEnd.size());
  }
  // Bytes the caller keeps alive through `hold`, written after everything added so far.
  void AddHeld(std::string_view bytes, std::shared_ptr<const void> hold);
  // Hands the buffer being filled to the writer.
  void Flush();
  // Bytes added so far; after the file was cut back, the bytes it holds now.
  std::uint64_t Bytes() const { return bytes_; }
  void CutBackTo(std::uint64_t bytes) { bytes_ = bytes; }

 private:
  void Next(size_t need);
  void AddLarge(std::string_view entry, std::string_view lineEnd);

  StreamedFile& file_;
  WriteBuffer* buffer_ = nullptr;
  std::uint64_t bytes_ = 0;
};

// The frame's way of reading its sources.
StreamReading ReadingOf(const OperationFrame& frame);

// Streams the frame's sources into `file` (opened; or not, when its Open failed: then
// only the counts are taken), yielding while it reads as GatherSources does. A source
// that fails part way is cut out of the file again. False when an unreadable or changed
// source ended the run (the outcome says so and the failure is shown; nothing may be
// committed).
bool StreamToFile(OperationFrame& frame, StreamedFile& file, const StreamPlan& plan,
                  StreamCounts& counts);

// The whole of a one-file streaming operation: opens the output path, streams into it,
// runs the rule's AfterReading and commits, unless AfterReading recorded a failure.
// True when the output was written; an unreadable source that ends the run leaves it
// unwritten and unreported.
bool StreamToOutput(OperationFrame& frame, const StreamPlan& plan);

// The outcome and message of a stream that did not end with every source read; `written`
// tells what was written all the same (empty: nothing was replaced).
void StreamFailed(OperationFrame& frame, StreamEnd end, const std::string& failure,
                  std::string_view written = {});

// Opens `file` on the run's output path, or on standard output for "-" where the front end
// says so. The output is a temporary file until the commit, so a source it replaces is
// still read as it was.
void OpenOutput(OperationFrame& frame, StreamedFile& file);

// Commits `file`, recording `path` as failed in the frame when it could not be written.
bool CommitOutput(OperationFrame& frame, StreamedFile& file, const std::string& path);

// The yields of a loop over `n` positions that walks them from the last to the first,
// before positions ..., 4000, 2000, 0, or from the first when `ascending`.
void YieldOverPositions(FrameHost& host, std::string_view stage, size_t n, bool ascending);

}  // namespace tolvarix
