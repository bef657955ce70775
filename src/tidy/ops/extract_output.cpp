#include "tidy/ops/extract_output.h"

#include <algorithm>
#include <vector>

#include "common/text_helpers.h"
#include "common/write_queue.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/mail/address_extractor.h"
#include "tidy/mail/csv_reader.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

size_t ColumnNumber(std::string_view column) {
  if (column.empty() || column.size() > 9 ||
      column.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return static_cast<size_t>(std::stoul(std::string(column)));
}

namespace {

// Every line an entry: the stream's parts are extracted on the worker threads.
void ExtractLines(OperationFrame& frame, const AddressExtractor& extractor, RemovedFile& invalid,
                  bool& written) {
  RemovedSink* sink = invalid.Sink();
  StreamPlan plan;
  plan.kind = StreamKind::kRewrite;
  plan.lineEnd = frame.Inputs().lineEnd;
  const std::string_view lineEnd = plan.lineEnd;
  // Each address takes at least four of the entry's bytes with its separator.
  plan.rewriteRoom = [&](const SourcePart& part) {
    return part.bytes + (part.bytes / 2 + part.entries.size()) * lineEnd.size();
  };
  plan.rewrite = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked, char* out,
                     size_t& lines) {
    std::vector<std::string_view> found;
    for (size_t i = 0; i < entries.size(); ++i) {
      found.clear();
      const ExtractVerdict verdict = extractor.Extract(entries[i].View(), found);
      marked[i] = static_cast<RemovalMark>(verdict.reason);
      for (const std::string_view address : found) {
        out = std::copy(address.begin(), address.end(), out);
        out = std::copy(lineEnd.begin(), lineEnd.end(), out);
      }
      lines += found.size();
    }
    return out;
  };
  if (sink) {
    // Invalid entries are few: their fragments are found again here, in order.
    plan.dropped = [&](std::string_view entry, RemovalMark) {
      std::vector<std::string_view> found;
      const ExtractVerdict verdict = extractor.Extract(entry, found);
      sink->Removed(entry, ExtractReasonName(verdict.reason), verdict.fragment);
    };
    plan.removed = &invalid;
  }
  written = StreamToOutput(frame, plan, [&](const StreamCounts& counts) {
    YieldOverPositions(frame.Host(), "extracting", counts.input, false);
  });
}

// The sources as CSV, read in order on this thread: a record may span lines and chunks.
void ExtractColumn(OperationFrame& frame, const ExtractSettings& settings,
                   const AddressExtractor& extractor, RemovedSink* sink, bool& written) {
  WriteQueue queue(kStreamBufferSize, kStreamBuffers);
  StreamedFile file(queue, frame.Context().temporaries);
  OpenOutput(frame, file);
  const std::string& path = frame.Inputs().outPath;
  const std::string_view lineEnd = frame.Inputs().lineEnd;
  const size_t number = ColumnNumber(settings.column);
  size_t records = 0;
  size_t addresses = 0;
  std::string missing;  // a source whose header lacks the column
  std::vector<std::string_view> found;
  {
    EntryOutput output(file);
    CsvReader reader(settings.delimiter);
    size_t column = number == 0 ? 0 : number - 1;
    bool header = false;
    const std::string* source = nullptr;
    auto record = [&] {
      if (!missing.empty()) return;
      if (header) {
        header = false;
        for (size_t k = 0; k < reader.FieldCount(); ++k) {
          if (Trim(reader.Field(k)) == settings.column) {
            column = k;
            return;
          }
        }
        missing = *source;
        return;
      }
      ++records;
      const std::string_view text = reader.Text();
      if (column >= reader.FieldCount()) {
        if (sink) {
          sink->Removed(text, ExtractReasonName(ExtractReason::kFewFields),
                        std::to_string(reader.FieldCount()) + " of " + std::to_string(column + 1));
        }
        return;
      }
      found.clear();
      ExtractVerdict verdict = extractor.Extract(reader.Field(column), found);
      for (const std::string_view address : found) output.Add(address, lineEnd);
      addresses += found.size();
      if (reader.Unclosed() && verdict.reason == ExtractReason::kNone) {
        verdict = {ExtractReason::kOpenQuote, {}};
      }
      if (sink && verdict.reason != ExtractReason::kNone) {
        sink->Removed(text, ExtractReasonName(verdict.reason), verdict.fragment);
      }
    };
    auto take = [&](const SourceBatch& batch) {
      for (const AddressList::Entry& entry : batch.entries) {
        if (reader.Feed(entry.View())) record();
      }
    };
    StreamReading how = ReadingOf(frame);
    for (const std::string& one : frame.Inputs().sourceLines) {
      if (IsBlank(one)) continue;
      source = &one;
      reader.Restart();
      header = number == 0;
      size_t streamed = 0;
      std::string failure;
      const StreamEnd end =
          StreamSources(std::span<const std::string>(&one, 1), frame.Context().locale.Page(),
                        frame.Host(), take, how, streamed, &failure);
      if (end != StreamEnd::kRead) {
        StreamFailed(frame, end, failure);
        return;
      }
      if (reader.Finish()) record();
      if (!missing.empty()) break;
    }
  }
  if (!missing.empty()) {
    throw InputRefused("ColumnMissing", "the column \"%1\" is not in the header of %2",
                       {settings.column, missing});
  }
  frame.Result().inputCount = records;
  frame.Result().outputCount = addresses;
  YieldOverPositions(frame.Host(), "extracting", records, false);
  written = CommitOutput(frame, file, path);
}

}  // namespace

OperationResult ExtractOutput(const FrameInputs& inputs, const ExtractSettings& settings,
                              const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    const AddressExtractor extractor(frame.Context().locale.Page());
    RemovedFile invalid(frame);
    bool written = false;
    if (settings.column.empty()) {
      ExtractLines(frame, extractor, invalid, written);
    } else {
      ExtractColumn(frame, settings, extractor, invalid.Sink(), written);
    }
    invalid.Finish(written);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
