#include <algorithm>
#include <deque>
#include <future>
#include <span>
#include <system_error>

#include "tidy/entry_writer.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/parallel_work.h"
#include "tidy/split_names.h"

namespace tolvarix {

namespace {

// Writes the pieces on worker threads while the loop goes on filling the next ones;
// failures are handed back to the frame in piece order.
class PieceWriters {
 public:
  explicit PieceWriters(OperationFrame& frame)
      : frame_(frame), limit_(std::clamp<size_t>(AvailableCores(), 1, 8)) {}
  ~PieceWriters() {
    for (auto& job : jobs_) {
      if (job.done.valid()) job.done.wait();
    }
  }

  // `piece` must stay valid until FinishAll.
  void Write(std::span<const AddressList::Entry> piece, std::string path) {
    if (jobs_.size() >= limit_) Finish(1);
    jobs_.push_back({std::move(path), {}, {}});
    Job& job = jobs_.back();
    TemporaryFiles* temporaries = frame_.Context().temporaries;
    auto write = [piece, temporaries, &job] {
      return WriteEntryLines(piece, job.path, "\r\n", temporaries, nullptr, &job.error, false);
    };
    try {
      job.done = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
      // No thread to be had: the piece is written when its result is asked for.
      job.done = std::async(std::launch::deferred, write);
    }
  }
  void FinishAll() { Finish(jobs_.size()); }

 private:
  struct Job {
    std::string path;
    std::string error;  // set by the write, read once it is done
    std::future<bool> done;
  };
  void Finish(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      Job& job = jobs_.front();
      if (!job.done.get()) frame_.RecordFailure(std::move(job.path), std::move(job.error));
      jobs_.pop_front();
    }
  }

  OperationFrame& frame_;
  size_t limit_;
  std::deque<Job> jobs_;  // a deque keeps each job in place while its write runs
};

}  // namespace

OperationResult SplitOutput(const FrameInputs& inputs, std::int64_t splitSize,
                            const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.preCheck = [splitSize](OperationFrame& frame) {
    if (splitSize >= 1) return true;
    frame.Result().outcome = Outcome::kStopped;
    return false;
  };
  hooks.work = [&](AddressList& addresses, OperationFrame& frame) {
    const auto size = static_cast<std::uint64_t>(splitSize);
    const size_t n = addresses.Count();
    const SplitNameParts parts =
        SplitOutputNameParts(inputs.outPath, frame.Context().locale.Page());
    const auto entries = std::span<const AddressList::Entry>(addresses.Entries());
    // The pieces are ranges of the gathered list, written straight from it.
    PieceWriters writers(frame);
    std::uint64_t k = 1;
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
        writers.Write(entries.subspan(pieceStart, i - pieceStart), SplitPieceName(parts, k++));
        pieceStart = i;
      }
    }
    if (pieceStart < n) writers.Write(entries.subspan(pieceStart), SplitPieceName(parts, k));
    writers.FinishAll();
    frame.Result().outputCount = n;
  };
  hooks.report = ReportForm::kPlain;
  hooks.reportAfterBusy = true;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
