#include "tidy/ops/spilled_sort.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/files.h"
#include "common/system_locale.h"
#include "common/system_text.h"
#include "common/task_group.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/batch_keys.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/external_sort.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {
namespace {

// The least memory a sort beyond memory works in, whatever the budget asked: below it,
// runs of a few records each would fill the folder with files.
constexpr size_t kLeastSpillBudget = size_t{64} << 10;

void SortBeyondMemory(OperationFrame& frame, SpilledOrder order) {
  const FrameInputs& inputs = frame.Inputs();
  FrameHost& host = frame.Host();
  TemporaryFiles unlisted;  // where no one removes temporaries on a signal
  SpillSettings settings;
  settings.memoryBytes = std::max(inputs.memoryBudget, kLeastSpillBudget);
  settings.temporaryDirectory = TemporaryDirectory(inputs.temporaryDirectory);
  settings.temporaries = frame.Context().temporaries ? frame.Context().temporaries : &unlisted;
  settings.threads = AvailableCores() - 1;
  settings.runWritten = [&host](size_t runs) { host.ShowProgress({"spilling", runs, 0}); };
  // Entries come in list order; only dedupe's removed entries need their positions back.
  settings.addedInListOrder = order != SpilledOrder::kDedupe || inputs.removedPath.empty();
  ExternalSort sort(settings);
  BatchKeys keys(frame.Context().locale,
                 order == SpilledOrder::kGroup ? KeyPart::kDomain : KeyPart::kWhole,
                 inputs.matchMailbox);
  // What a source that fails part way gave is in the runs already and cannot be taken
  // back: the run fails.
  const StreamReading how = ReadingOf(frame);
  size_t n = 0;
  std::string failure;
  const StreamEnd end = StreamSources(
      inputs.sourceLines, frame.Context().locale.Page(), host,
      [&](const SourceBatch& batch) {
        keys.Key(batch.entries, [&](size_t i, std::string_view key) {
          sort.Add(key, batch.entries[i].View(), batch.first + i);
        });
      },
      how, n, &failure);
  frame.Result().inputCount = n;
  if (end != StreamEnd::kRead) {
    if (failure.empty()) failure = "a source could not be read";
    StreamFailed(frame, end, failure);
    return;
  }

  WriteQueue queue(kStreamBufferSize, kStreamBuffers);
  StreamedFile file(queue, frame.Context().temporaries);
  OpenOutput(frame, file);
  size_t written = 0;
  {
    EntryOutput output(file);
    auto write = [&](const SortedEntry& e) {
      if (written % kYieldInterval == 0) host.Yield({"merging", written, n});
      output.Add(e.entry, inputs.lineEnd);
      ++written;
    };
    if (order != SpilledOrder::kDedupe) {
      sort.Finish(write);
    } else {
      RemovedFile removed(frame);
      std::function<void(std::string_view, std::string_view, std::uint64_t)> toRemoved;
      if (RemovedSink* sink = removed.Sink()) {
        toRemoved = [sink](std::string_view entry, std::string_view kept, std::uint64_t) {
          sink->Removed(entry, kRemovedDuplicate, kept);
        };
      }
      DedupeSorted(sort, settings, write, toRemoved);
      output.Flush();
      frame.Result().outputCount = written;
      removed.Finish(removed.Prepare() && CommitOutput(frame, file, inputs.outPath));
      return;
    }
  }
  frame.Result().outputCount = written;
  CommitOutput(frame, file, inputs.outPath);
}

OperationResult FailedRun(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                          const SpillError& error) {
  OperationHooks hooks;
  hooks.stream = [&error](OperationFrame& frame) { EndWithSpillError(frame, error); };
  return RunOperation(inputs, texts, host, hooks);
}

bool IsPipe(const std::string& source, const ReadRules& rules) {
  platform::FileStatus st;
  if (rules.dashIsStandardInput && source == "-") {
    return platform::StatusOfDescriptor(platform::kStandardInput, st) && st.IsPipe();
  }
  return rules.pipes && !source.empty() && platform::StatusOf(source, st) && st.IsPipe();
}

class Descriptor {
 public:
  explicit Descriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~Descriptor() {
    if (owned_ && fd_ >= 0) platform::CloseDescriptor(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const std::ptrdiff_t put = platform::WriteSome(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw SpillError(path, put < 0 ? errno : ENOSPC);
    data += put;
    size -= static_cast<size_t>(put);
  }
}

// The path of a copy of the pipe `source` in `folder`, or `source` itself when it cannot
// be opened, so that the operation names it as it always does. Throws SpillError.
std::string CopyPipe(const std::string& source, const ReadRules& rules, SpillFolder& folder) {
  const bool standardInput = rules.dashIsStandardInput && source == "-";
  const Descriptor in(standardInput ? platform::kStandardInput : platform::OpenForReading(source),
                      !standardInput);
  if (in.Get() < 0) return source;
  std::string name;
  const Descriptor out(folder.CreateFile(name));
  std::string path = folder.FilePath(name);
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const std::ptrdiff_t got = platform::ReadSome(in.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SpillError(source, errno);
    if (got == 0) break;
    WriteAll(out.Get(), buffer.data(), static_cast<size_t>(got), path);
  }
  return path;
}

}  // namespace

bool SortSpills(const FrameInputs& inputs) {
  if (inputs.memoryBudget == 0) return false;
  size_t bytes = 0;
  for (const std::string& source : inputs.sourceLines) {
    platform::FileStatus st;
    // Standard input redirected from a file is measured as that file.
    const bool standardInput = source == "-" && inputs.readRules.dashIsStandardInput;
    const bool got = standardInput ? platform::StatusOfDescriptor(platform::kStandardInput, st)
                                   : platform::StatusOf(source, st);
    if (source.empty() || !got || !st.IsRegular()) continue;
    bytes += static_cast<size_t>(st.size);
  }
  return bytes > inputs.memoryBudget / kInMemorySortFactor;
}

void EndWithSpillError(OperationFrame& frame, const SpillError& error) {
  StreamFailed(
      frame, StreamEnd::kFailed,
      error.Path() + ": " + SystemTextToPage(error.Reason(), frame.Context().locale.Page()));
}

OperationResult SpilledSortOutput(const FrameInputs& inputs, const ITextSource& texts,
                                  FrameHost& host, SpilledOrder order) {
  OperationHooks hooks;
  hooks.stream = [order](OperationFrame& frame) {
    try {
      SortBeyondMemory(frame, order);
    } catch (const SpillError& e) {
      // Its folder and files are gone with the sort; so is the output's temporary file.
      EndWithSpillError(frame, e);
    }
  };
  return RunOperation(inputs, texts, host, hooks);
}

OperationResult SortingOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                              SpilledOrder order,
                              const std::function<OperationResult(const FrameInputs&)>& inMemory) {
  const auto chosen = [&](const FrameInputs& read) {
    // Every sort asks for the locale's ASCII weights, which take a few hundredths of a
    // second on one thread to derive: derive them beside the read.
    TaskGroup beside(AvailableCores() > 1 ? 1 : 0);
    beside.Submit([&read] { read.context.locale.AsciiWeights(); });
    OperationResult result =
        SortSpills(read) ? SpilledSortOutput(read, texts, host, order) : inMemory(read);
    beside.Wait();
    return result;
  };
  const std::vector<std::string>& sources = inputs.sourceLines;
  const bool anyPipe = inputs.memoryBudget != 0 &&
                       std::any_of(sources.begin(), sources.end(),
                                   [&](const auto& s) { return IsPipe(s, inputs.readRules); });
  if (!anyPipe) return chosen(inputs);
  TemporaryFiles unlisted;  // where no one removes temporaries on a signal
  TemporaryFiles& temporaries = inputs.context.temporaries ? *inputs.context.temporaries : unlisted;
  FrameInputs copied = inputs;
  std::optional<SpillFolder> folder;
  try {
    folder.emplace(TemporaryDirectory(inputs.temporaryDirectory), temporaries);
    for (std::string& source : copied.sourceLines) {
      if (IsPipe(source, inputs.readRules)) source = CopyPipe(source, inputs.readRules, *folder);
    }
  } catch (const SpillError& e) {
    return FailedRun(inputs, texts, host, e);
  }
  return chosen(copied);
}

}  // namespace tolvarix
