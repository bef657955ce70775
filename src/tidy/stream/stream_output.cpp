#include "tidy/stream/stream_output.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/task_group.h"
#include "tidy/frame/removed_file.h"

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
  bytes_ += bytes.size();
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

// An output buffer that grows to what it must hold and keeps its memory for the next use.
struct GrowBuffer {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t size = 0;
  char* Reserve(size_t need) {
    if (capacity < need) {
      data.reset();
      // A little more than asked, so that the next chunk's part, a little larger, fits.
      capacity = need + need / 8;
      data = std::make_unique_for_overwrite<char[]>(capacity);
    }
    return data.get();
  }
};

// The output buffers of one chunk, one per part, and a few such sets used again and again
// (fresh memory costs more to touch than to copy into): the writer holds a set until its
// bytes are written.
struct PartBuffers {
  std::vector<GrowBuffer> parts;
};

class PartBufferSets {
 public:
  explicit PartBufferSets(size_t count) : state_(std::make_shared<State>()) {
    state_->free.resize(count);
  }

  // A set of at least `parts` buffers; waits while the writer holds every set.
  std::shared_ptr<PartBuffers> Acquire(size_t parts) {
    std::unique_ptr<PartBuffers> set;
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      state_->returned.wait(lock, [&] { return !state_->free.empty(); });
      set = std::move(state_->free.back());
      state_->free.pop_back();
    }
    if (!set) set = std::make_unique<PartBuffers>();
    if (set->parts.size() < parts) set->parts.resize(parts);
    for (GrowBuffer& b : set->parts) b.size = 0;
    return std::shared_ptr<PartBuffers>(set.release(), [state = state_](PartBuffers* done) {
      std::unique_ptr<PartBuffers> back(done);
      // A buffer that grew for a line of many megabytes is not kept for later.
      for (GrowBuffer& b : back->parts) {
        if (b.capacity > kKeep) b = {};
      }
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->free.push_back(std::move(back));
      }
      state->returned.notify_all();
    });
  }

 private:
  static constexpr size_t kKeep = size_t{16} << 20;

  struct State {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<PartBuffers>> free;  // null: not made yet
  };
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
  const bool merging = !plan.mark && !plan.rewrite && plan.lineEnd == "\r\n";
  // Each part of a chunk is marked and its kept lines written into a buffer of its own on
  // the thread that cut it, or, when the plan must see the whole chunk first, on the
  // worker threads after; the buffers then go to the writer in order.
  std::optional<TaskGroup> pool;
  PartBufferSets sets(kStreamBuffers);
  std::shared_ptr<PartBuffers> set;
  std::vector<std::vector<RemovalMark>> marks;
  std::vector<size_t> kept;
  auto beforeParts = [&](size_t n) {
    // A rewrite counts its lines as it writes them, so it writes also when nothing is kept.
    if (writing || plan.rewrite) set = sets.Acquire(n);
    if (marks.size() < n) marks.resize(n);
    kept.assign(n, 0);
  };
  auto work = [&](size_t s, const SourcePart& part) {
    const std::span<const AddressList::Entry> entries = part.entries;
    const RemovalMark* marked = nullptr;
    if (plan.rewrite) {
      marks[s].assign(entries.size(), 0);
      GrowBuffer& buffer = set->parts[s];
      char* const begin = buffer.Reserve(plan.rewriteRoom(part));
      size_t lines = 0;
      buffer.size =
          static_cast<size_t>(plan.rewrite(entries, marks[s].data(), begin, lines) - begin);
      kept[s] = lines;
      return;
    }
    if (plan.mark) {
      marks[s].assign(entries.size(), 0);
      plan.mark(entries, marks[s].data());
      marked = marks[s].data();
    }
    if (!set) {
      kept[s] = marked ? static_cast<size_t>(std::count(marked, marked + entries.size(), 0))
                       : entries.size();
      return;
    }
    GrowBuffer& buffer = set->parts[s];
    char* const begin = buffer.Reserve(part.bytes + entries.size() * plan.lineEnd.size());
    char* out = begin;
    size_t left = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (marked && marked[i]) continue;
      ++left;
      out = PutLine(out, entries[i].View(), plan.lineEnd);
    }
    kept[s] = left;
    buffer.size = static_cast<size_t>(out - begin);
  };
  auto takeParts = [&](const SourceBatch& batch) {
    const std::span<const SourcePart> parts = batch.parts;
    const size_t n = parts.size();
    counts.input += batch.count;
    if (plan.prepare) {
      // The plan sees the chunk's entries before any is marked.
      beforeParts(n);
      plan.prepare(parts);
      if (n > 2 && !pool) pool.emplace(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max()));
      if (n > 2) {
        pool->ForEach(n, [&](size_t s) { work(s, parts[s]); });
      } else {
        for (size_t s = 0; s < n; ++s) work(s, parts[s]);
      }
    }
    for (size_t s = 0; s < n; ++s) {
      counts.output += kept[s];
      if (!plan.dropped || (!plan.mark && !plan.rewrite)) continue;
      const std::span<const AddressList::Entry> entries = parts[s].entries;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (marks[s][i]) plan.dropped(entries[i].View(), marks[s][i]);
      }
    }
    if (!set) return;
    if (!writing) return set.reset();
    output.Flush();
    for (size_t s = 0; s < n; ++s) {
      const GrowBuffer& buffer = set->parts[s];
      if (buffer.size > 0) output.AddHeld(std::string_view(buffer.data.get(), buffer.size), set);
    }
    set.reset();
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
  if (!merging && !plan.prepare) {
    how.beforeParts = beforeParts;
    how.eachPart = work;
  }
  // Where each source began in the output, so that one that fails part way is cut out.
  std::uint64_t sourceStart = 0;
  StreamCounts countsAtStart;
  how.beginSource = [&](size_t) {
    output.Flush();
    sourceStart = output.Bytes();
    countsAtStart = counts;
    if (plan.removed) plan.removed->BeginSource();
  };
  how.dropSource = [&](size_t) {
    output.Flush();
    if (writing && !file.Truncate(sourceStart)) return false;
    if (plan.removed && !plan.removed->DropSource()) return false;
    output.CutBackTo(sourceStart);
    counts = countsAtStart;
    return true;
  };
  std::string failure;
  const StreamEnd end = StreamSources(frame.Inputs().sourceLines, frame.Context().locale.Page(),
                                      frame.Host(), take, how, streamed, &failure);
  output.Flush();
  frame.Result().inputCount = counts.input;
  frame.Result().outputCount = counts.output;
  if (end == StreamEnd::kRead) return true;
  StreamFailed(frame, end, failure);
  return false;
}

void StreamFailed(OperationFrame& frame, StreamEnd end, const std::string& failure,
                  std::string_view written) {
  if (end == StreamEnd::kStopped) {
    frame.Result().outcome = Outcome::kReadFailed;
    return;
  }
  frame.Result().outcome = Outcome::kFailed;
  frame.Host().ShowFailure(
      failure + "; " +
      (written.empty() ? std::string("nothing was replaced") : std::string(written)));
}

void OpenOutput(OperationFrame& frame, StreamedFile& file) {
  const std::string& path = frame.Inputs().outPath;
  if (frame.Inputs().IsStandardOutput(path)) {
    file.OpenStandardOutput();
  } else {
    file.Open(path);
  }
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
  OpenOutput(frame, file);
  StreamCounts counts;
  // An unreadable source that ends the run: the temporary file goes, nothing is replaced.
  if (!StreamToFile(frame, file, plan, counts)) return false;
  if (afterReading) afterReading(counts);
  // A file meant to be replaced with this one failed meanwhile (it says so): neither is.
  if (!frame.Result().failures.empty()) return false;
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
