/*
 * Writes the addresses found inside entries, one a line, and sends entries with a fault to the
 * removed file with the reason. Without a column, ExtractLines streams the sources through
 * ExtractRule and each line is an entry. With one, ExtractColumn reads the sources one after
 * another and ColumnExtraction joins their lines into CSV records, taking a single field of each.
 * Both set `written`, from which ExtractOutput finishes the removed file.
 */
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

namespace {

// The column's number from 1 when `column` is one (digits only), else 0: a name.
size_t ColumnNumber(std::string_view column) {
  // Nine digits at most, so that the value fits an unsigned long of 32 bits and stoul can't throw.
  // "3" gives 3 and "007" gives 7, while "12a", ten digits and also "0" give 0 and are looked up
  // as names.
  if (column.empty() || column.size() > 9 ||
      column.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return static_cast<size_t>(std::stoul(std::string(column)));
}

// Every line an entry, and each entry written as the addresses found in it; an entry
// with none, or with a fragment that is not one, is marked with the reason.
class ExtractRule final : public StreamRule {
 public:
  ExtractRule(const AddressExtractor& extractor, std::string_view lineEnd, FrameHost& host,
              RemovedFile& invalid)
      : extractor_(extractor), lineEnd_(lineEnd), host_(host), invalid_(invalid) {}

  // Each address takes at least four of the entry's bytes with its separator.
  size_t Room(const SourcePart& part) const override {
    // Rewrite checks no bounds as it writes, so this must not fall below what it can produce. For
    // 40 bytes in 2 entries and a line end of 2 bytes it is 40 + (20 + 2) * 2 = 84.
    return part.bytes + (part.bytes / 2 + part.entries.size()) * lineEnd_.size();
  }
  char* Rewrite(std::span<const AddressList::Entry> entries, RemovalMark* marked, char* out,
                size_t& lines) override {
    std::vector<std::string_view> found;
    for (size_t i = 0; i < entries.size(); ++i) {
      found.clear();
      const ExtractVerdict verdict = extractor_.Extract(entries[i].View(), found);
      // The mark doesn't hold back the addresses: an entry with one good address and one broken
      // fragment gives a line of output and is marked as well.
      marked[i] = static_cast<RemovalMark>(verdict.reason);
      for (const std::string_view address : found) {
        out = std::copy(address.begin(), address.end(), out);
        out = std::copy(lineEnd_.begin(), lineEnd_.end(), out);
      }
      // Counts addresses, not entries, and adds to what the caller already has.
      lines += found.size();
    }
    return out;
  }
  // Invalid entries are few: their fragments are found again here, in order.
  void Dropped(std::span<const AddressList::Entry> entries, const RemovalMark* marks) override {
    std::vector<std::string_view> found;
    ForEachDropped(entries, marks, [&](std::string_view entry, RemovalMark /*mark*/) {
      found.clear();
      // A mark carries only the number of the reason, so the fragment's text has to be found anew.
      const ExtractVerdict verdict = extractor_.Extract(entry, found);
      invalid_.Removed(entry, ExtractReasonName(verdict.reason), verdict.fragment);
    });
  }
  void AfterReading(const StreamCounts& counts) override {
    YieldOverPositions(host_, "extracting", counts.input, false);
  }

 private:
  const AddressExtractor& extractor_;
  const std::string_view lineEnd_;
  FrameHost& host_;
  RemovedFile& invalid_;
};

// The stream's parts are extracted on the worker threads.
void ExtractLines(OperationFrame& frame, const AddressExtractor& extractor, RemovedFile& invalid,
                  bool& written) {
  StreamPlan plan;
  plan.kind = StreamKind::kRewrite;
  plan.lineEnd = frame.Inputs().lineEnd;
  ExtractRule rule(extractor, plan.lineEnd, frame.Host(), invalid);
  plan.rule = &rule;
  if (invalid.Sink()) plan.removed = &invalid;
  written = StreamToOutput(frame, plan);
}

// The records of the sources as CSV, one column's addresses of each written in order.
class ColumnExtraction {
 public:
  // Column "3" gives number_ 3 and column_ 2, counted from 0. A name gives number_ 0, and column_
  // means nothing until FindColumn has set it. number_ is declared before column_, which is
  // computed from it.
  ColumnExtraction(const ExtractSettings& settings, const AddressExtractor& extractor,
                   RemovedSink* sink, EntryOutput& output, std::string_view lineEnd)
      : settings_(settings),
        extractor_(extractor),
        sink_(sink),
        output_(output),
        lineEnd_(lineEnd),
        number_(ColumnNumber(settings.column)),
        reader_(settings.delimiter),
        column_(number_ == 0 ? 0 : number_ - 1) {}

  // A source begins: a column given by name is found in its first record, the header.
  void BeginSource(const std::string& source) {
    // Only the address is kept, so the string must outlive the source's records: FindColumn reads
    // it when the name is missing. Restarting the reader keeps an open quote in one source from
    // swallowing the next. With a column given by number, the first row is data like the others.
    source_ = &source;
    reader_.Restart();
    header_ = number_ == 0;
  }
  void Feed(std::string_view line) {
    if (reader_.Feed(line)) Record();
  }
  void EndSource() {
    // The last record may still be open when the lines run out; it is taken here, before the next
    // BeginSource restarts the reader.
    if (reader_.Finish()) Record();
  }

  // A source whose header lacks the column; empty while none has.
  const std::string& Missing() const { return missing_; }
  size_t Records() const { return records_; }
  size_t Addresses() const { return addresses_; }

 private:
  void Record() {
    // Once a header has failed, the rest of that source is still fed in, and is ignored here.
    if (!missing_.empty()) return;
    if (header_) {
      header_ = false;
      FindColumn();
    } else {
      Extract();
    }
  }

  void FindColumn() {
    for (size_t k = 0; k < reader_.FieldCount(); ++k) {
      // The header's field is trimmed but the wanted name is not, and letter case counts. Of two
      // columns with the same name the first is taken.
      if (Trim(reader_.Field(k)) == settings_.column) {
        column_ = k;
        return;
      }
    }
    // Reached only through a header record, so a source that yields no record at all is not
    // reported as lacking the column.
    missing_ = *source_;
  }

  void Extract() {
    ++records_;
    const std::string_view text = reader_.Text();
    // Such a record has been counted already, so the input count includes it. With column 5 wanted
    // and 3 fields present, the detail reads "3 of 5".
    if (column_ >= reader_.FieldCount()) {
      if (sink_) {
        sink_->Removed(text, ExtractReasonName(ExtractReason::kFewFields),
                       std::to_string(reader_.FieldCount()) + " of " + std::to_string(column_ + 1));
      }
      return;
    }
    found_.clear();
    ExtractVerdict verdict = extractor_.Extract(reader_.Field(column_), found_);
    for (const std::string_view address : found_) output_.Add(address, lineEnd_);
    addresses_ += found_.size();
    // The extractor's own complaint comes first; the open quote is named only when there is none.
    // The addresses found have been written either way.
    if (reader_.Unclosed() && verdict.reason == ExtractReason::kNone) {
      verdict = {ExtractReason::kOpenQuote, {}};
    }
    if (sink_ && verdict.reason != ExtractReason::kNone) {
      sink_->Removed(text, ExtractReasonName(verdict.reason), verdict.fragment);
    }
  }

  const ExtractSettings& settings_;
  const AddressExtractor& extractor_;
  RemovedSink* sink_;
  EntryOutput& output_;
  std::string_view lineEnd_;
  size_t number_;  // the column's number when given by number, else 0
  CsvReader reader_;
  size_t column_;
  bool header_ = false;
  const std::string* source_ = nullptr;
  std::string missing_;
  size_t records_ = 0;
  size_t addresses_ = 0;
  std::vector<std::string_view> found_;
};

// The sources as CSV, read in order on this thread: a record may span lines and chunks.
void ExtractColumn(OperationFrame& frame, const ExtractSettings& settings,
                   const AddressExtractor& extractor, RemovedSink* sink, bool& written) {
  WriteQueue queue(kStreamBufferSize, kStreamBuffers);
  StreamedFile file(queue, frame.Context().temporaries);
  OpenOutput(frame, file);
  const std::string& path = frame.Inputs().outPath;
  std::string missing;
  size_t records = 0;
  size_t addresses = 0;
  {
    EntryOutput output(file);
    ColumnExtraction extraction(settings, extractor, sink, output, frame.Inputs().lineEnd);
    auto take = [&](const SourceBatch& batch) {
      for (const AddressList::Entry& entry : batch.entries) extraction.Feed(entry.View());
    };
    StreamReading how = ReadingOf(frame);
    for (const std::string& one : frame.Inputs().sourceLines) {
      if (IsBlank(one)) continue;
      // Sources are streamed one at a time, so that the header and the quoting start afresh with
      // each.
      extraction.BeginSource(one);
      size_t streamed = 0;
      std::string failure;
      const StreamEnd end =
          StreamSources(std::span<const std::string>(&one, 1), frame.Context().locale.Page(),
                        frame.Host(), take, how, streamed, &failure);
      // `written` is still false on this way out, so the removed file is finished as for a run
      // without output.
      if (end != StreamEnd::kRead) {
        StreamFailed(frame, end, failure);
        return;
      }
      extraction.EndSource();
      if (!extraction.Missing().empty()) break;
    }
    // Copied out because `extraction` ends with this block. The block also ends `output` before
    // the file is committed below.
    missing = extraction.Missing();
    records = extraction.Records();
    addresses = extraction.Addresses();
  }
  // Thrown before CommitOutput, so addresses taken from earlier sources are not committed as a
  // result.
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
    // Stays false unless one of the two ways gets as far as its final step, so Finish is told the
    // truth after an early return too. An exception passes Finish by.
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
