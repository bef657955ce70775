#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/parallel_work.h"
#include "tidy/skip_lines.h"
#include "tidy/split_names.h"
#include "tidy/stream_output.h"

namespace tolvarix {

namespace {

// The numbered files of a split, written while the sources are read, several at once on
// the process's worker threads. A full piece starts its writeback and is kept open,
// unsynced, until a batch of them is ready: then they are synced together, one fdatasync
// each on its own thread, and renamed into place.
class PieceSeries {
 public:
  PieceSeries(OperationFrame& frame, const SplitNameParts& parts, std::uint64_t size)
      : frame_(frame),
        parts_(parts),
        size_(size),
        pool_(WorkerPool::ThreadsFor(std::numeric_limits<size_t>::max())),
        queue_(
            kStreamBufferSize, kStreamBuffers,
            [this](std::function<void()> task) { pool_.Submit(std::move(task)); },
            pool_.Threads()) {}

  void Add(const SourceBatch& batch) {
    if (batch.clean && batch.chunk && lineEnd_ == "\r\n") {
      // The lines after the joined ones are the verbatim bytes: they go out in ranges of
      // the chunk, cut at the piece borders, with no entry made of them.
      AddEntries(batch.entries.first(batch.joined));
      AddVerbatim(batch.verbatim, batch.count - batch.joined, batch.chunk);
      return;
    }
    AddEntries(batch.entries);
  }

  // Ends the last piece and commits every piece not committed yet.
  void Finish() {
    if (current_) End();
    CommitDone();
  }

 private:
  struct Piece {
    Piece(WriteQueue& queue, TemporaryFiles* temporaries, std::string name)
        : file(queue, temporaries), path(std::move(name)) {}
    StreamedFile file;
    std::string path;
  };
  // Pieces open at once: a quarter of the open-file limit, so that one sync round takes
  // most splits whole and the limit is never near.
  static size_t BatchSize() {
    struct rlimit limit {};
    const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 256;
    return std::clamp<size_t>(open == RLIM_INFINITY ? 1024 : static_cast<size_t>(open) / 4, 16,
                              1024);
  }
  // Verbatim ranges shorter than this are copied: a queued write of its own costs more.
  static constexpr size_t kCopyBelow = size_t{64} << 10;

  void AddEntries(std::span<const AddressList::Entry> entries) {
    size_t i = 0;
    while (i < entries.size()) {
      if (!current_) Begin();
      const size_t take =
          static_cast<size_t>(std::min<std::uint64_t>(size_ - inPiece_, entries.size() - i));
      if (current_->file.IsOpen()) {
        for (size_t j = i; j < i + take; ++j) output_->Add(entries[j].View(), lineEnd_);
      }
      i += take;
      inPiece_ += take;
      if (inPiece_ == size_) End();
    }
  }

  // `lines` lines of `bytes`, each with its CR LF, kept alive by `hold`.
  void AddVerbatim(std::string_view bytes, size_t lines, const std::shared_ptr<const void>& hold) {
    while (lines > 0) {
      if (!current_) Begin();
      const size_t take = static_cast<size_t>(std::min<std::uint64_t>(size_ - inPiece_, lines));
      const size_t length = SkipLines(bytes, take, lines);
      if (current_->file.IsOpen()) {
        const std::string_view part = bytes.substr(0, length);
        if (part.size() < kCopyBelow) {
          output_->Add(part, "");
        } else {
          output_->AddHeld(part, hold);
        }
      }
      bytes.remove_prefix(length);
      lines -= take;
      inPiece_ += take;
      if (inPiece_ == size_) End();
    }
  }

  void Begin() {
    current_ =
        std::make_unique<Piece>(queue_, frame_.Context().temporaries, SplitPieceName(parts_, k_++));
    current_->file.Open(current_->path);
    output_.emplace(current_->file);
    inPiece_ = 0;
  }
  void End() {
    output_.reset();  // hands its last buffer to the writers
    current_->file.StartWriteback();
    done_.push_back(std::move(current_));
    if (done_.size() >= batch_) CommitDone();
  }
  void CommitDone() {
    if (done_.empty()) return;
    queue_.Drain();
    std::vector<std::uint8_t> ok(done_.size(), 0);
    pool_.ForEach(done_.size(), [&](size_t i) { ok[i] = done_[i]->file.Commit(); });
    for (size_t i = 0; i < done_.size(); ++i) {
      if (!ok[i]) frame_.RecordFailure(done_[i]->path, done_[i]->file.Error());
    }
    done_.clear();
  }

  OperationFrame& frame_;
  const std::string& lineEnd_ = frame_.Inputs().lineEnd;
  const SplitNameParts& parts_;
  std::uint64_t size_;
  // The writes and the syncs run on these; the queue's tasks hold what they need, so the
  // pool may finish them after the queue has gone.
  WorkerPool pool_;
  WriteQueue queue_;
  std::unique_ptr<Piece> current_;
  std::optional<EntryOutput> output_;
  std::deque<std::unique_ptr<Piece>> done_;
  std::uint64_t inPiece_ = 0;
  std::uint64_t k_ = 1;
  size_t batch_ = BatchSize();
};

// The yields of the splitting loop over `n` entries: before every 2000th entry and before
// each full piece is written.
void SplitYields(FrameHost& host, std::uint64_t size, size_t n) {
  size_t pieceStart = 0;
  size_t i = 0;
  // The loop steps from one event to the next rather than entry by entry: to the next
  // multiple of the yield interval or to the end of the current piece, whichever comes
  // first. A piece that fills yields once more at its end, just before it is written;
  // where that end is itself a multiple of the interval, the position yields twice.
  while (i < n) {
    if (i % kYieldInterval == 0) host.Yield({"splitting", i, n});
    const bool fills = size <= n - pieceStart;
    const size_t pieceEnd = fills ? pieceStart + static_cast<size_t>(size) : n;
    i = std::min(pieceEnd, (i / kYieldInterval + 1) * kYieldInterval);
    if (fills && i == pieceEnd) {
      host.Yield({"splitting", i, n});
      pieceStart = i;
    }
  }
}

}  // namespace

OperationResult SplitOutput(const FrameInputs& inputs, std::int64_t splitSize,
                            const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.preCheck = [splitSize](OperationFrame& frame) {
    if (splitSize >= 1) return true;
    frame.Result().outcome = Outcome::kStopped;
    return false;
  };
  hooks.stream = [&](OperationFrame& frame) {
    const auto size = static_cast<std::uint64_t>(splitSize);
    const SplitNameParts parts =
        SplitOutputNameParts(inputs.outPath, frame.Context().locale.Page());
    PieceSeries pieces(frame, parts, size);
    size_t n = 0;
    StreamReading how = ReadingOf(frame);
    // Lines in the written form are counted, not cut; that form is CR LF's.
    how.countVerbatim = inputs.lineEnd == "\r\n";
    const bool read = StreamSources(
        inputs.sourceLines, frame.Context().locale.Page(), host,
        [&](const SourceBatch& batch) { pieces.Add(batch); }, how, n);
    frame.Result().inputCount = n;
    if (!read) {
      // The pieces not committed yet go with their temporary files.
      frame.Result().outcome = Outcome::kReadFailed;
      return;
    }
    SplitYields(host, size, n);
    pieces.Finish();
    frame.Result().inputCount = n;
    frame.Result().outputCount = n;
  };
  hooks.report = ReportForm::kPlain;
  hooks.reportAfterBusy = true;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
