#include "tidy/stream/stream_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "common/platform/files.h"
#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/list/line_cutter.h"
#include "tidy/stream/batch_text_scan.h"

namespace tolvarix {
namespace {

// Cuts the complete lines of a chunk in pieces on the worker threads, and runs the
// caller's work on each part where it was cut; what it gives stays valid until its next Cut.
class PartCutter {
 public:
  explicit PartCutter(BatchSink& sink) : sink_(sink) {}
  std::span<const SourcePart> Cut(std::span<const AddressList::Entry> joined,
                                  std::string_view lines);

 private:
  // Pieces smaller than this are not worth a thread; a few per thread even out their speeds.
  static constexpr size_t kMinPiece = size_t{64} << 10;
  static constexpr size_t kPiecesPerThread = 2;

  BatchSink& sink_;
  std::optional<TaskGroup> pool_;
  std::vector<std::vector<AddressList::Entry>> pieces_;
  std::vector<size_t> borders_;
  std::vector<SourcePart> parts_;
};

size_t BytesOf(std::span<const AddressList::Entry> entries) {
  size_t bytes = 0;
  for (const AddressList::Entry& e : entries) bytes += e.size;
  return bytes;
}

std::span<const SourcePart> PartCutter::Cut(std::span<const AddressList::Entry> joined,
                                            std::string_view lines) {
  size_t want = lines.size() / kMinPiece;
  if (want > 1 && !pool_) {
    pool_.emplace(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max()));
  }
  if (pool_) want = std::min<size_t>(want, (pool_->Threads() + 1) * kPiecesPerThread);
  if (!lines.empty()) want = std::max<size_t>(want, 1);
  // Every piece begins where a line begins, so its lines are those of the whole text.
  borders_.assign(1, 0);
  for (size_t k = 1; k < want; ++k) {
    borders_.push_back(NextLineBorder(lines, std::max(borders_.back(), k * (lines.size() / want))));
  }
  borders_.push_back(lines.size());
  if (pieces_.size() < want) pieces_.resize(want);
  // The line the cutter joined comes first, then one part per piece (some may be empty).
  const size_t first = joined.empty() ? 0 : 1;
  const size_t n = first + want;
  parts_.assign(n, {});
  if (first) parts_[0] = {joined, BytesOf(joined)};
  if (n > 0) sink_.BeforeParts(n);
  auto run = [&](size_t k) {
    if (k >= first) {
      std::vector<AddressList::Entry>& piece = pieces_[k - first];
      piece.clear();
      CutLines(lines.substr(borders_[k - first], borders_[k - first + 1] - borders_[k - first]),
               piece);
      parts_[k] = {piece, BytesOf(piece)};
    }
    sink_.Part(k, parts_[k]);
  };
  if (want > 1) {
    pool_->ForEach(n, run);
  } else {
    for (size_t k = 0; k < n; ++k) run(k);
  }
  return parts_;
}

// One run over the sources: the state a source's chunks share as they are cut and handed on.
class SourceStream {
 public:
  SourceStream(const CodePage& page, FrameHost& host, BatchSink& sink, const StreamReading& how,
               std::string* failure)
      : page_(page),
        host_(host),
        sink_(sink),
        how_(how),
        failure_(failure),
        // Three buffers: one being read into, one being cut, one a writer may still hold.
        reader_(how.chunkSize == 0 ? kDefaultStreamChunk : how.chunkSize, 3, &readPieces_),
        parted_(sink) {}

  StreamEnd Run(std::span<const std::string> sources, size_t& count) {
    for (size_t source = 0; source < sources.size(); ++source) {
      if (IsBlank(sources[source])) continue;
      const StreamEnd end = Source(source, sources[source]);
      count = total_;
      if (end != StreamEnd::kRead) return end;
    }
    count = total_;
    return StreamEnd::kRead;
  }

 private:
  // One source to its end; kRead also when it was skipped or dropped as the rules allow.
  StreamEnd Source(size_t source, const std::string& line);
  // The chunks of an opened regular file or pipe.
  StreamEnd ReadChunks(int fd);
  // After the source's last bytes: its last line, the NUL it ended at, its end.
  void Finish();
  // Cuts the next bytes and hands on their lines.
  void Feed(std::string_view bytes, ChunkReader::Chunk chunk);
  // Hands on the entries cut (or, in parts, the chunk's `complete` lines) as one batch.
  void Hand(const LineCutter::Cut& cut, ChunkReader::Chunk chunk, std::string_view complete = {});
  StreamEnd Fail(std::string text) {
    if (failure_) *failure_ = std::move(text);
    return StreamEnd::kFailed;
  }

  const CodePage& page_;
  FrameHost& host_;
  BatchSink& sink_;
  const StreamReading& how_;
  std::string* failure_;
  WorkerTasks readPieces_;  // for a chunk read in pieces; outlives the reader
  ChunkReader reader_;
  PartCutter parted_;
  std::vector<AddressList::Entry> entries_;  // cut and not handed on yet
  size_t total_ = 0;                         // lines handed on and kept, of every source
  // The source being read.
  size_t source_ = 0;
  const std::string* line_ = nullptr;
  std::optional<LineCutter> cutter_;
  size_t inFile_ = 0;                   // its lines handed on
  size_t fileStart_ = 0;                // total_ at its start
  std::optional<SourceTextScan> scan_;  // whether its lines are text of the code page
};

StreamEnd SourceStream::Source(size_t source, const std::string& line) {
  host_.ShowProgress({"reading", 0, 0});
  source_ = source;
  line_ = &line;
  cutter_.emplace(page_.IsUtf8());
  scan_.emplace(page_);
  inFile_ = 0;
  fileStart_ = total_;
  int fd = -1;
  std::string head;  // a pipe's first bytes
  const ReadStatus status = OpenForReading(line, fd, how_.rules, &head);
  if (status != ReadStatus::kOk) {
    if (status == ReadStatus::kUnreadable && (errno == EMFILE || errno == ENFILE)) {
      // Not the source's fault: skipping it would lose its addresses for no reason.
      return Fail("cannot open source '" + line + "': " + std::strerror(errno));
    }
    host_.SourceSkipped(line, FailureOf(status));
    return how_.stopOnUnreadable ? StreamEnd::kStopped : StreamEnd::kRead;
  }
  sink_.BeginSource(source);
  if (!head.empty()) Feed(head, nullptr);
  if (fd >= 0 && cutter_->Ended()) {
    platform::CloseDescriptor(fd);
    fd = -1;
  }
  if (fd >= 0) return ReadChunks(fd);
  // A pipe that no program writes to, or whose first bytes held a NUL: nothing more.
  Finish();
  return StreamEnd::kRead;
}

StreamEnd SourceStream::ReadChunks(int fd) {
  platform::AdviseSequential(fd);
  reader_.Start(fd);
  bool stopped = false;
  while (!stopped && reader_.Fill()) {
    Feed(*reader_.Buffer(), reader_.Buffer());
    reader_.Consume();
    stopped = cutter_->Ended();
  }
  reader_.Stop();
  const std::string& line = *line_;
  if (reader_.Failed()) {
    // Nothing of it is kept: a list cut somewhere in the middle is no list the user has.
    const size_t at = inFile_ + 1;
    entries_.clear();
    total_ = fileStart_;
    host_.SourceFailedAt(line, at, reader_.Error());
    if (how_.stopOnUnreadable) return StreamEnd::kStopped;
    if (sink_.DropSource(source_)) return StreamEnd::kRead;
    return Fail("cannot read source '" + line + "' at line " + std::to_string(at) + ": " +
                std::strerror(reader_.Error()) + "; what was read of it cannot be taken back");
  }
  if (!stopped && reader_.Changed()) {
    return Fail("source '" + line +
                "' changed while it was read (its size or times are not what they were at "
                "the start)");
  }
  Finish();
  return StreamEnd::kRead;
}

void SourceStream::Finish() {
  cutter_->Finish(entries_);
  Hand({}, nullptr);
  // A UTF-16 or binary file ends at its first NUL: named with the line it cut.
  if (cutter_->Ended()) host_.ListCutAtNul(*line_, inFile_ + (cutter_->NulStartsLine() ? 1 : 0));
  sink_.EndSource(source_);
}

void SourceStream::Feed(std::string_view bytes, ChunkReader::Chunk chunk) {
  if (how_.inParts) {
    const std::string_view complete = cutter_->Take(bytes, entries_);
    return Hand({}, std::move(chunk), complete);
  }
  // Counted lines are written from the chunk, so only a chunk's may be counted.
  const bool count = how_.countVerbatim && chunk != nullptr;
  Hand(cutter_->Feed(bytes, entries_, count), std::move(chunk));
}

void SourceStream::Hand(const LineCutter::Cut& cut, ChunkReader::Chunk chunk,
                        std::string_view complete) {
  SourceBatch batch;
  size_t given = entries_.size();
  if (how_.inParts) {
    batch.parts = parted_.Cut(entries_, complete);
    given = 0;
    for (const SourcePart& part : batch.parts) given += part.entries.size();
  } else {
    batch.entries = entries_;
  }
  const size_t lines = given + cut.counted;
  if (lines == 0) return;
  const size_t end = inFile_ + lines;
  for (size_t at = (inFile_ + kYieldInterval - 1) / kYieldInterval * kYieldInterval; at < end;
       at += kYieldInterval) {
    host_.Yield({"reading", at, 0});
  }
  batch.source = source_;
  batch.first = total_;
  batch.count = lines;
  batch.joined = how_.inParts ? entries_.size() : cut.joined;
  batch.clean = cut.clean;
  batch.verbatim = cut.verbatim;
  batch.chunk = std::move(chunk);
  if (ScanBatch(*scan_, batch, inFile_ + 1)) {
    host_.SourceNotInCodePage(*line_, scan_->BadLine(), page_.Name());
  }
  sink_.Batch(batch);
  inFile_ = end;
  total_ += lines;
  entries_.clear();
}

// A sink of batches alone.
class TakeBatches final : public BatchSink {
 public:
  explicit TakeBatches(const std::function<void(const SourceBatch&)>& take) : take_(take) {}
  void Batch(const SourceBatch& batch) override { take_(batch); }

 private:
  const std::function<void(const SourceBatch&)>& take_;
};

}  // namespace

StreamEnd StreamSources(std::span<const std::string> sources, const CodePage& page, FrameHost& host,
                        BatchSink& sink, const StreamReading& how, size_t& count,
                        std::string* failure) {
  count = 0;
  SourceStream stream(page, host, sink, how, failure);
  return stream.Run(sources, count);
}

StreamEnd StreamSources(std::span<const std::string> sources, const CodePage& page, FrameHost& host,
                        const std::function<void(const SourceBatch&)>& take,
                        const StreamReading& how, size_t& count, std::string* failure) {
  TakeBatches sink(take);
  return StreamSources(sources, page, host, sink, how, count, failure);
}

}  // namespace tolvarix
