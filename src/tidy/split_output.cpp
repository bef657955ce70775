#include "tidy/split_names.h"

#include <algorithm>
#include <deque>
#include <future>
#include <span>
#include <system_error>

#include "common/pub.h"
#include "tidy/entry_writer.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/parallel_work.h"

namespace tolvarix {

SplitNameParts SplitOutputNameParts(std::string_view outPath, const CodePage& page) {
  // One pass from the start, so the trail byte of a double-byte character is never
  // taken for a separator or a dot.
  size_t fileStart = 0;
  size_t lastDot = std::string_view::npos;
  for (size_t i = 0; i < outPath.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(outPath[i]);
    // "/" is never a trail byte and always separates folders here.
    if (page.IsLeadByte(b) && i + 1 < outPath.size() && outPath[i + 1] != '/') {
      ++i;
    } else if (b == '\\' || b == '/' || b == ':') {
      fileStart = i + 1;
    } else if (b == '.') {
      lastDot = i;
    }
  }
  SplitNameParts parts;
  parts.directory = std::string(outPath.substr(0, fileStart));
  parts.fileName = std::string(outPath.substr(fileStart));
  if (lastDot != std::string_view::npos && lastDot >= fileStart) {
    parts.extension = std::string(outPath.substr(lastDot));
  }
  parts.baseName = TPub::TextBefore(parts.fileName, parts.extension);
  return parts;
}

std::string SplitPieceName(const SplitNameParts& parts, std::uint64_t k) {
  return parts.directory + parts.baseName + std::to_string(k) + ".txt";
}

std::string SplitPieceName(std::string_view outPath, std::uint64_t k, const CodePage& page) {
  return SplitPieceName(SplitOutputNameParts(outPath, page), k);
}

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
