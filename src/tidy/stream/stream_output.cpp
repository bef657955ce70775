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

// The sinks of the streaming writes. Each takes what StreamSources reads and writes its
// kept lines to the output, in order, counting them; what they share is the output and
// the taking back of a source that failed part way.
class OutputSink : public BatchSink {
 public:
  OutputSink(StreamedFile& file, const StreamPlan& plan, StreamCounts& counts)
      : plan_(plan),
        rule_(plan.rule),
        counts_(counts),
        file_(file),
        output_(file),
        writing_(file.IsOpen()) {}

  // How this sink wants the sources read.
  virtual StreamReading Reading(StreamReading how) const = 0;

  void BeginSource(size_t /*source*/) override {
    output_.Flush();
    sourceStart_ = output_.Bytes();
    countsAtStart_ = counts_;
    if (plan_.removed) plan_.removed->BeginSource();
    if (rule_) rule_->SourceBegins();
  }
  bool DropSource(size_t /*source*/) override {
    output_.Flush();
    if (writing_ && !file_.Truncate(sourceStart_)) return false;
    if (plan_.removed && !plan_.removed->DropSource()) return false;
    output_.CutBackTo(sourceStart_);
    counts_ = countsAtStart_;
    if (rule_) rule_->SourceDropped();
    return true;
  }
  void Flush() { output_.Flush(); }

 protected:
  const StreamPlan& plan_;
  StreamRule* const rule_;  // may be null
  StreamCounts& counts_;
  StreamedFile& file_;
  EntryOutput output_;
  const bool writing_;  // the file is open: else only the counts are taken

 private:
  std::uint64_t sourceStart_ = 0;  // where the current source began in the output
  StreamCounts countsAtStart_;
};

// A copy whose line end is the read form's: whole lines go out as the chunk's own bytes,
// on the calling thread; only the lines the cutter gave as entries are copied.
class VerbatimSink final : public OutputSink {
 public:
  using OutputSink::OutputSink;
  StreamReading Reading(StreamReading how) const override {
    how.countVerbatim = true;
    return how;
  }
  void Batch(const SourceBatch& batch) override {
    const auto entries = batch.entries;
    counts_.input += batch.count;
    counts_.output += batch.count;
    if (!writing_) return;
    if (batch.clean && batch.chunk) {
      for (size_t i = 0; i < batch.joined; ++i) output_.Add(entries[i].View(), plan_.lineEnd);
      if (!batch.verbatim.empty()) output_.AddHeld(batch.verbatim, batch.chunk);
      return;
    }
    for (const AddressList::Entry& entry : entries) output_.Add(entry.View(), plan_.lineEnd);
  }
};

// A chunk's lines cut in parts: each part is judged and its kept lines written into a
// buffer of its own on the worker that cut it (Part), or, when the rule must see the whole
// chunk first (Prepares), on the worker threads once the batch is here; the buffers then
// go to the writer in order (Batch).
class PartSink : public OutputSink {
 public:
  PartSink(StreamedFile& file, const StreamPlan& plan, StreamCounts& counts)
      : OutputSink(file, plan, counts),
        prepares_(plan.kind == StreamKind::kFilter && rule_ && rule_->Prepares()) {}
  StreamReading Reading(StreamReading how) const override {
    how.inParts = true;
    return how;
  }
  void BeforeParts(size_t n) override {
    if (!prepares_) Ready(n);
  }
  void Part(size_t k, const SourcePart& part) override {
    if (!prepares_) kept_[k] = Write(k, part);
  }
  void Batch(const SourceBatch& batch) override {
    counts_.input += batch.count;
    if (prepares_) Prepare(batch.parts);
    for (const size_t kept : kept_) counts_.output += kept;
    if (plan_.removed) TellDropped(batch.parts);
    HandOver(batch.parts.size());
  }

 protected:
  // Judges and writes a part; returns its lines written. With no buffer (`out` null: the
  // output is not written) only counts them.
  virtual size_t WritePart(const SourcePart& part, std::vector<RemovalMark>& marks,
                           GrowBuffer* out) = 0;
  // A rewrite counts its lines as it writes them, so it writes also when nothing is kept.
  virtual bool AlwaysWrites() const { return false; }
  // Whether the parts' marks are the dropped entries'.
  virtual bool Marks() const { return true; }

 private:
  void Ready(size_t n) {
    if (writing_ || AlwaysWrites()) set_ = sets_.Acquire(n);
    if (marks_.size() < n) marks_.resize(n);
    kept_.assign(n, 0);
  }
  size_t Write(size_t k, const SourcePart& part) {
    return WritePart(part, marks_[k], set_ ? &set_->parts[k] : nullptr);
  }
  // The rule sees the chunk's entries before any is marked.
  void Prepare(std::span<const SourcePart> parts) {
    const size_t n = parts.size();
    Ready(n);
    rule_->Prepare(parts);
    if (n <= 2) {
      for (size_t k = 0; k < n; ++k) kept_[k] = Write(k, parts[k]);
      return;
    }
    if (!pool_) pool_.emplace(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max()));
    pool_->ForEach(n, [&](size_t k) { kept_[k] = Write(k, parts[k]); });
  }
  void TellDropped(std::span<const SourcePart> parts) {
    if (!Marks()) return;
    for (size_t k = 0; k < parts.size(); ++k) rule_->Dropped(parts[k].entries, marks_[k].data());
  }
  void HandOver(size_t n) {
    if (!set_) return;
    if (!writing_) return set_.reset();
    output_.Flush();
    for (size_t k = 0; k < n; ++k) {
      const GrowBuffer& buffer = set_->parts[k];
      if (buffer.size > 0) output_.AddHeld(std::string_view(buffer.data.get(), buffer.size), set_);
    }
    set_.reset();
  }

  PartBufferSets sets_{kStreamBuffers};
  std::shared_ptr<PartBuffers> set_;  // the current chunk's, from Ready to HandOver
  // One per part of the current chunk, each written by the part's worker only.
  std::vector<std::vector<RemovalMark>> marks_;
  std::vector<size_t> kept_;
  std::optional<TaskGroup> pool_;  // for a rule that prepares
  const bool prepares_;            // a filter whose rule prepares: the parts are judged in Batch
};

// Writes `entries` with the line end, leaving out those marked (when `marked`).
size_t PutLines(std::span<const AddressList::Entry> entries, const RemovalMark* marked,
                std::string_view lineEnd, size_t bytes, GrowBuffer& out) {
  char* const begin = out.Reserve(bytes + entries.size() * lineEnd.size());
  char* at = begin;
  size_t left = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (marked && marked[i]) continue;
    ++left;
    at = PutLine(at, entries[i].View(), lineEnd);
  }
  out.size = static_cast<size_t>(at - begin);
  return left;
}

// Every entry with the plan's line end.
class CopySink final : public PartSink {
 public:
  using PartSink::PartSink;

 private:
  bool Marks() const override { return false; }
  size_t WritePart(const SourcePart& part, std::vector<RemovalMark>& /*marks*/,
                   GrowBuffer* out) override {
    if (!out) return part.entries.size();
    return PutLines(part.entries, nullptr, plan_.lineEnd, part.bytes, *out);
  }
};

// The entries the rule does not mark, with the plan's line end.
class FilterSink final : public PartSink {
 public:
  using PartSink::PartSink;

 private:
  bool Marks() const override { return rule_ != nullptr; }
  size_t WritePart(const SourcePart& part, std::vector<RemovalMark>& marks,
                   GrowBuffer* out) override {
    const std::span<const AddressList::Entry> entries = part.entries;
    const RemovalMark* marked = nullptr;
    if (rule_) {
      marks.assign(entries.size(), 0);
      rule_->Mark(entries, marks.data());
      marked = marks.data();
    }
    if (out) return PutLines(entries, marked, plan_.lineEnd, part.bytes, *out);
    if (!marked) return entries.size();
    return static_cast<size_t>(std::count(marked, marked + entries.size(), 0));
  }
};

// What the rule makes of each entry.
class RewriteSink final : public PartSink {
 public:
  using PartSink::PartSink;

 private:
  bool AlwaysWrites() const override { return true; }
  size_t WritePart(const SourcePart& part, std::vector<RemovalMark>& marks,
                   GrowBuffer* out) override {
    marks.assign(part.entries.size(), 0);
    char* const begin = out->Reserve(rule_->Room(part));
    size_t lines = 0;
    out->size =
        static_cast<size_t>(rule_->Rewrite(part.entries, marks.data(), begin, lines) - begin);
    return lines;
  }
};

// The sink of the plan's kind. A copy in the read form (CR LF) writes the chunks as read.
std::unique_ptr<OutputSink> SinkFor(const StreamPlan& plan, StreamedFile& file,
                                    StreamCounts& counts) {
  switch (plan.kind) {
    case StreamKind::kFilter:
      return std::make_unique<FilterSink>(file, plan, counts);
    case StreamKind::kRewrite:
      return std::make_unique<RewriteSink>(file, plan, counts);
    case StreamKind::kCopy:
      break;
  }
  if (plan.lineEnd == "\r\n") return std::make_unique<VerbatimSink>(file, plan, counts);
  return std::make_unique<CopySink>(file, plan, counts);
}

}  // namespace

bool StreamToFile(OperationFrame& frame, StreamedFile& file, const StreamPlan& plan,
                  StreamCounts& counts) {
  counts = {};
  const std::unique_ptr<OutputSink> sink = SinkFor(plan, file, counts);
  const StreamReading how = sink->Reading(ReadingOf(frame));
  size_t streamed = 0;
  std::string failure;
  const StreamEnd end = StreamSources(frame.Inputs().sourceLines, frame.Context().locale.Page(),
                                      frame.Host(), *sink, how, streamed, &failure);
  sink->Flush();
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

bool StreamToOutput(OperationFrame& frame, const StreamPlan& plan) {
  WriteQueue queue(kStreamBufferSize, kStreamBuffers);
  StreamedFile file(queue, frame.Context().temporaries);
  OpenOutput(frame, file);
  StreamCounts counts;
  // An unreadable source that ends the run: the temporary file goes, nothing is replaced.
  if (!StreamToFile(frame, file, plan, counts)) return false;
  if (plan.rule) plan.rule->AfterReading(counts);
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
