#include <algorithm>
#include <cstdint>
#include <string>

#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/piece_series.h"
#include "tidy/ops/split_names.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

namespace {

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
                            const ITextSource& texts, FrameHost& host,
                            const SplitSettings& settings, SplitWritten* written) {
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
    PieceSeries pieces(frame, parts, size, settings.digits);
    size_t n = 0;
    StreamReading how = ReadingOf(frame);
    // Lines in the written form are counted, not cut; that form is CR LF's.
    how.countVerbatim = inputs.lineEnd == "\r\n";
    // The pieces take the batches; a source that fails part way is taken back out.
    struct PieceSink final : BatchSink {
      explicit PieceSink(PieceSeries& into) : pieces(into) {}
      void BeginSource(size_t source) override { pieces.BeginSource(source); }
      void Batch(const SourceBatch& batch) override { pieces.Add(batch); }
      void EndSource(size_t source) override { pieces.EndSource(source); }
      bool DropSource(size_t /*source*/) override { return pieces.DropSource(); }
      PieceSeries& pieces;
    } sink(pieces);
    std::string failure;
    const StreamEnd end = StreamSources(inputs.sourceLines, frame.Context().locale.Page(), host,
                                        sink, how, n, &failure);
    frame.Result().inputCount = n;
    if (end != StreamEnd::kRead) {
      // The pieces not committed yet go with their temporary files; those that went
      // early for want of descriptors are named.
      pieces.Abandon();
      const std::string went = pieces.Committed();
      if (end == StreamEnd::kStopped && went.empty()) {
        frame.Result().outcome = Outcome::kReadFailed;
        return;
      }
      if (failure.empty()) failure = "a source could not be read";
      const std::string already = went.empty() ? std::string() : "written already: " + went;
      StreamFailed(frame, StreamEnd::kFailed, failure, already);
      return;
    }
    SplitYields(host, size, n);
    pieces.Finish();
    if (written) *written = pieces.Written();
    frame.Result().inputCount = n;
    frame.Result().outputCount = n;
  };
  hooks.report = ReportForm::kPlain;
  hooks.reportAfterBusy = true;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
