#include "tidy/stream_output.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tidy/parallel_work.h"

namespace tolvarix {

void EntryOutput::Next(size_t need) {
  Flush();
  if (need > file_.Queue().BufferSize()) return;  // AddLarge takes it
  buffer_ = &file_.Acquire();
}

void EntryOutput::Flush() {
  if (!buffer_) return;
  if (buffer_->size > 0) {
    file_.Submit(*buffer_);
  } else {
    file_.Queue().Release(*buffer_);
  }
  buffer_ = nullptr;
}

void EntryOutput::AddLarge(std::string_view entry, std::string_view lineEnd) {
  // An entry larger than a buffer goes in a block of its own.
  auto block = std::make_shared<std::string>();
  block->reserve(entry.size() + lineEnd.size());
  block->append(entry);
  block->append(lineEnd);
  const std::string_view bytes = *block;
  file_.SubmitHeld(bytes, std::move(block));
}

void EntryOutput::AddHeld(std::string_view bytes, std::shared_ptr<const void> hold) {
  Flush();
  file_.SubmitHeld(bytes, std::move(hold));
}

StreamReading ReadingOf(const OperationFrame& frame) {
  StreamReading how;
  how.rules = frame.Inputs().readRules;
  how.stopOnUnreadable = frame.Inputs().stopOnUnreadable;
  how.chunkSize = frame.Context().streamChunk;
  return how;
}

namespace {

// The output of the filtered chunks: a few blocks, used again and again (fresh memory costs
// more to touch than to copy into), each held by the writer until its bytes are written.
class OutputBlocks {
 public:
  explicit OutputBlocks(size_t count) : state_(std::make_shared<State>()) { state_->room = count; }

  // A block of at least `size` bytes; waits while the writer holds every one.
  std::shared_ptr<char> Acquire(size_t size) {
    Block block;
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      state_->returned.wait(lock, [&] { return state_->room > 0; });
      --state_->room;
      if (!state_->free.empty()) {
        block = std::move(state_->free.back());
        state_->free.pop_back();
      }
    }
    if (block.capacity < size) {
      block = {};
      // A little more than asked, so that chunks a little larger than the last fit.
      block.capacity = size + size / 16;
      try {
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
      } catch (...) {
        Return(state_, {});
        throw;
      }
    }
    const size_t capacity = block.capacity;
    return std::shared_ptr<char>(block.data.release(), [state = state_, capacity](char* data) {
      Return(state, {std::unique_ptr<char[]>(data), capacity});
    });
  }

 private:
  // A block larger than this (a line of many megabytes) is not kept for later.
  static constexpr size_t kKeep = size_t{16} << 20;

  struct Block {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<Block> free;
    size_t room = 0;
  };

  static void Return(const std::shared_ptr<State>& state, Block block) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      ++state->room;
      if (block.data && block.capacity <= kKeep) state->free.push_back(std::move(block));
    }
    state->returned.notify_all();
  }

  std::shared_ptr<State> state_;
};

// Copies an entry and its line end; line ends are short.
inline char* PutLine(char* out, std::string_view entry, std::string_view lineEnd) {
  std::memcpy(out, entry.data(), entry.size());
  out += entry.size();
  for (const char c : lineEnd) *out++ = c;
  return out;
}

}  // namespace

bool StreamToFile(OperationFrame& frame, StreamedFile& file, const StreamPlan& plan,
                  StreamCounts& counts) {
  counts = {};
  EntryOutput output(file);
  const bool writing = file.IsOpen();
  const bool merging = !plan.mark && plan.lineEnd == "\r\n";
  // What the filter keeps of each part of a chunk, and where in the chunk's block its
  // lines go: the parts are marked and written on the worker threads, each into its own
  // stretch of the block, and the stretches handed to the writer in order.
  std::optional<WorkerPool> pool;
  OutputBlocks blocks(kStreamBuffers);
  std::vector<std::vector<RemovalMark>> marks;
  std::vector<size_t> at, written, kept;
  auto takeParts = [&](const SourceBatch& batch) {
    const std::span<const SourcePart> parts = batch.parts;
    const size_t n = parts.size();
    counts.input += batch.count;
    if (plan.prepare) plan.prepare(parts);
    at.assign(n + 1, 0);
    if (writing) {
      for (size_t s = 0; s < n; ++s) {
        at[s + 1] = at[s] + parts[s].bytes + parts[s].entries.size() * plan.lineEnd.size();
      }
    }
    const std::shared_ptr<char> block = at[n] > 0 ? blocks.Acquire(at[n]) : nullptr;
    if (marks.size() < n) marks.resize(n);
    written.assign(n, 0);
    kept.assign(n, 0);
    auto work = [&](size_t s) {
      const std::span<const AddressList::Entry> entries = parts[s].entries;
      const RemovalMark* marked = nullptr;
      if (plan.mark) {
        marks[s].assign(entries.size(), 0);
        plan.mark(entries, marks[s].data());
        marked = marks[s].data();
      }
      if (!block) {
        size_t left = entries.size();
        if (marked) left = static_cast<size_t>(std::count(marked, marked + entries.size(), 0));
        kept[s] = left;
        return;
      }
      char* const begin = block.get() + at[s];
      char* out = begin;
      size_t left = 0;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (marked && marked[i]) continue;
        ++left;
        out = PutLine(out, entries[i].View(), plan.lineEnd);
      }
      kept[s] = left;
      written[s] = static_cast<size_t>(out - begin);
    };
    if (n > 1 && !pool) pool.emplace(WorkerPool::ThreadsFor(std::numeric_limits<size_t>::max()));
    if (n > 1) {
      pool->ForEach(n, work);
    } else if (n == 1) {
      work(0);
    }
    for (size_t s = 0; s < n; ++s) {
      counts.output += kept[s];
      if (!plan.dropped || !plan.mark) continue;
      const std::span<const AddressList::Entry> entries = parts[s].entries;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (marks[s][i]) plan.dropped(entries[i].View(), marks[s][i]);
      }
    }
    if (!block) return;
    // A part that kept every line fills its stretch, so it and the next go out as one.
    output.Flush();
    size_t from = 0;
    for (size_t s = 0; s < n; ++s) {
      const size_t to = at[s] + written[s];
      if (s + 1 < n && to == at[s + 1]) continue;
      if (to > from) output.AddHeld(std::string_view(block.get() + from, to - from), block);
      from = at[s + 1];
    }
  };
  auto take = [&](const SourceBatch& batch) {
    if (!merging) return takeParts(batch);
    // A merge writes the lines as they were read; those already in the written form go
    // out as the chunk's own bytes.
    const auto entries = batch.entries;
    counts.input += batch.count;
    counts.output += batch.count;
    if (!writing) return;
    if (batch.clean && batch.chunk) {
      for (size_t i = 0; i < batch.joined; ++i) output.Add(entries[i].View(), plan.lineEnd);
      if (!batch.verbatim.empty()) output.AddHeld(batch.verbatim, batch.chunk);
      return;
    }
    for (const AddressList::Entry& entry : entries) output.Add(entry.View(), plan.lineEnd);
  };
  size_t streamed = 0;
  StreamReading how = ReadingOf(frame);
  how.countVerbatim = merging;
  how.inParts = !merging;
  const bool read = StreamSources(frame.Inputs().sourceLines, frame.Context().locale.Page(),
                                  frame.Host(), take, how, streamed);
  output.Flush();
  frame.Result().inputCount = counts.input;
  frame.Result().outputCount = counts.output;
  if (!read) frame.Result().outcome = Outcome::kReadFailed;
  return read;
}

bool CommitOutput(OperationFrame& frame, StreamedFile& file, const std::string& path) {
  if (file.Commit()) return true;
  frame.RecordFailure(path, file.Error());
  return false;
}

bool StreamToOutput(OperationFrame& frame, const StreamPlan& plan,
                    const std::function<void(const StreamCounts&)>& afterReading) {
  WriteQueue queue(kStreamBufferSize, kStreamBuffers);
  StreamedFile file(queue, frame.Context().temporaries);
  // The output is a temporary file until the commit, so a source it replaces is still
  // read as it was.
  const std::string& path = frame.Inputs().outPath;
  if (frame.Inputs().dashOutputIsStandardOutput && path == "-") {
    file.OpenStandardOutput();
  } else {
    file.Open(path);
  }
  StreamCounts counts;
  // An unreadable source that ends the run: the temporary file goes, nothing is replaced.
  if (!StreamToFile(frame, file, plan, counts)) return false;
  if (afterReading) afterReading(counts);
  return CommitOutput(frame, file, frame.Inputs().outPath);
}

void YieldOverPositions(FrameHost& host, std::string_view stage, size_t n, bool ascending) {
  const size_t blocks = (n + kYieldInterval - 1) / kYieldInterval;
  for (size_t k = 0; k < blocks; ++k) {
    const size_t b = ascending ? k : blocks - 1 - k;
    host.Yield({stage, b * kYieldInterval, n});
  }
}

}  // namespace tolvarix
