/*
 * Holds the steps an operation is composed of and gathers their results in one OperationResult.
 * Checks and reads set an outcome and return false when the run must end, while failed writes are
 * collected and turned into an outcome by Report. The host is told of each problem as it occurs.
 */
#include "tidy/frame/operation_frame.h"

#include <cerrno>
#include <utility>

#include "common/text_helpers.h"
#include "tidy/frame/report_forms.h"
#include "tidy/list/address_file.h"
#include "tidy/list/entry_writer.h"
#include "tidy/list/gather_sources.h"

namespace tolvarix {

// Does nothing if EndBusy was already called, so an operation may also end the panel itself.
OperationFrame::~OperationFrame() { EndBusy(); }

bool OperationFrame::CheckPaths(bool withOutput) {
  // An empty message means the paths pass. Without an output, only a blank source is refused.
  std::string message = withOutput ? CheckPathsMessage(inputs_.sourceText, inputs_.outPath, texts_)
                        : IsBlank(inputs_.sourceText) ? texts_.GetText("SAddrNull")
                                                      : std::string();
  if (message.empty()) return true;
  host_.ShowFailure(message);
  result_.outcome = Outcome::kRefused;
  return false;
}

void OperationFrame::BeginBusy() {
  // The flag pairs the host's calls: a repeated begin or end doesn't reach it.
  if (busy_) return;
  busy_ = true;
  host_.BeginBusy();
}

void OperationFrame::EndBusy() {
  if (!busy_) return;
  busy_ = false;
  host_.EndBusy();
}

bool OperationFrame::ProbeInputs(std::span<const std::string> exclusionFiles, bool streamed) {
  // Otherwise unreadable inputs are skipped when they are read, so there is nothing to find out in
  // advance.
  if (!inputs_.stopOnUnreadable) return true;
  bool readable = true;
  for (const std::string& line : inputs_.sourceLines) {
    if (IsBlank(line)) continue;
    // The descriptor test below reads the errno this call leaves, so nothing that could change it
    // may come between them.
    const ReadStatus status = ProbeReadable(line, inputs_.readRules);
    if (status == ReadStatus::kOk || (streamed && status == ReadStatus::kTooLarge)) continue;
    // Out of descriptors is no fault of the source: the read says so when it fails.
    if (status == ReadStatus::kUnreadable && (errno == EMFILE || errno == ENFILE)) continue;
    host_.SourceSkipped(line, FailureOf(status));
    // The loop goes on, so that one run names all the unreadable inputs.
    readable = false;
  }
  for (const std::string& path : exclusionFiles) {
    const ReadStatus status = ProbeReadable(path, inputs_.readRules);
    // Being too large is not excused here even when `streamed` is set, as that covers the sources
    // alone.
    if (status == ReadStatus::kOk) continue;
    host_.ExclusionFileUnread(path, FailureOf(status));
    readable = false;
  }
  if (!readable) result_.outcome = Outcome::kReadFailed;
  return readable;
}

bool OperationFrame::Gather(AddressList& target, AddressList& scratch) {
  const bool read =
      GatherSources(inputs_.sourceLines, target, scratch, inputs_.context.locale.Page(), host_,
                    inputs_.readRules, inputs_.stopOnUnreadable);
  // Set before the result is looked at, so a failed gather also leaves its count.
  result_.inputCount = target.Count();
  if (!read) result_.outcome = Outcome::kReadFailed;
  return read;
}

bool OperationFrame::ReadExclusionFile(const std::string& path, AddressList& list) {
  size_t nulLine = 0;
  const ReadStatus status = ReadAddressFile(path, list, inputs_.context.locale.Page().IsUtf8(),
                                            inputs_.readRules, &nulLine);
  const ReadFailure why = FailureOf(status);
  // Reported whatever the status is, so a list that was read but cut short is still named.
  if (nulLine != 0) host_.ListCutAtNul(path, nulLine);
  if (status == ReadStatus::kOk) return true;
  host_.ExclusionFileUnread(path, why);
  // Here true means "go on", not "was read": the file has been named to the host and the run
  // continues.
  if (!inputs_.stopOnUnreadable) return true;
  result_.outcome = Outcome::kReadFailed;
  return false;
}

bool OperationFrame::WriteTo(const AddressList& list, const std::string& path) {
  return WriteLines(list.Entries(), inputs_.lineEnd, path);
}

bool OperationFrame::WriteLines(std::span<const AddressList::Entry> entries,
                                std::string_view lineEnd, const std::string& path,
                                const std::function<void(size_t)>& beforeEntry) {
  const size_t n = entries.size();
  // The write never yields (the window's loop is not run meanwhile); the command line
  // still shows how far it is.
  auto progress = [&](size_t i) {
    // The caller's hook runs before the progress display, at the intervals WriteEntryLines
    // chooses.
    if (beforeEntry) beforeEntry(i);
    host_.ShowProgress({"writing", i, n});
  };
  bool written;
  std::string error;
  if (inputs_.IsStandardOutput(path)) {
    SafeFileWriter writer(inputs_.context.temporaries);
    written =
        writer.OpenStandardOutput() && WriteEntryLines(entries, writer, lineEnd, progress, &error);
    // If standard output can't be opened, WriteEntryLines doesn't run and `error` stays empty, so
    // the reason is taken from the writer.
    if (!written && error.empty()) error = writer.Error();
  } else {
    written =
        WriteEntryLines(entries, path, lineEnd, inputs_.context.temporaries, progress, &error);
  }
  if (!written) RecordFailure(path, std::move(error));
  return written;
}

void OperationFrame::RecordFailure(std::string path, std::string reason) {
  // Comes before the push, which moves both strings away.
  host_.OutputFailed(path, reason);
  result_.failures.push_back({std::move(path), std::move(reason)});
}

bool OperationFrame::WriteOutput(const AddressList& list) { return WriteTo(list, inputs_.outPath); }

void OperationFrame::Report(const std::string& report) {
  // Judges by the failures recorded so far and overwrites any earlier outcome, so it belongs after
  // the last write. A single failed output is enough to replace the report with the failure
  // message.
  if (result_.failures.empty()) {
    result_.outcome = Outcome::kDone;
    host_.ShowInfo(report);
    return;
  }
  result_.outcome = Outcome::kWriteFailed;
  host_.ShowFailure(SaveErrorReport(texts_, inputs_.context.locale.Page(), result_.failures,
                                    host_.FailuresListed()));
}

}  // namespace tolvarix
