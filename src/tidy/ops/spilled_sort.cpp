#include "tidy/ops/spilled_sort.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/files.h"
#include "common/system_text.h"
#include "common/task_group.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/mail/mailbox_form.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/external_sort.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {
namespace {

constexpr size_t kKeyBlock = 4096;
// The least memory a sort beyond memory works in, whatever the budget asked: below it,
// runs of a few records each would fill the folder with files.
constexpr size_t kLeastSpillBudget = size_t{64} << 10;

// The keys of one batch's entries, made a block at a time on the worker threads.
class BatchKeys {
 public:
  BatchKeys(const SystemLocale& locale, KeyPart part, bool byMailbox)
      : locale_(locale), part_(part), pool_(AvailableCores() - 1) {
    if (byMailbox) form_.emplace(locale.Page());
  }

  // Keys `entries` and hands each to `add` with its key, in order.
  template <class Add>
  void Key(std::span<const AddressList::Entry> entries, const Add& add) {
    const size_t n = entries.size();
    blocks_.resize((n + kKeyBlock - 1) / kKeyBlock);
    ForEachBlock(pool_, n, kKeyBlock, false, nullptr, [&](size_t begin, size_t end) {
      Block& block = blocks_[begin / kKeyBlock];
      block.keys.clear();
      block.ends.clear();
      std::string buffer;
      for (size_t i = begin; i < end; ++i) {
        // By mailbox, the key is the form's; the entry stays as read.
        const std::string_view entry = entries[i].View();
        const std::string_view text = form_ ? form_->Of(entry, buffer) : entry;
        AppendCollatorKey(KeyText(text, part_), part_, locale_, block.keys);
        block.ends.push_back(block.keys.size());
      }
    });
    for (size_t i = 0; i < n; ++i) {
      const Block& block = blocks_[i / kKeyBlock];
      const size_t k = i % kKeyBlock;
      const size_t from = k == 0 ? 0 : block.ends[k - 1];
      add(i, std::string_view(block.keys).substr(from, block.ends[k] - from));
    }
  }

 private:
  struct Block {
    std::string keys;
    std::vector<size_t> ends;
  };
  const SystemLocale& locale_;
  KeyPart part_;
  std::optional<MailboxForm> form_;
  TaskGroup pool_;
  std::vector<Block> blocks_;
};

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

OperationResult SpilledSortOutput(const FrameInputs& inputs, const ITextSource& texts,
                                  FrameHost& host, SpilledOrder order) {
  OperationHooks hooks;
  hooks.stream = [order](OperationFrame& frame) {
    try {
      SortBeyondMemory(frame, order);
    } catch (const SpillError& e) {
      // Its folder and files are gone with the sort; so is the output's temporary file.
      StreamFailed(frame, StreamEnd::kFailed,
                   e.Path() + ": " + SystemTextToPage(e.Reason(), frame.Context().locale.Page()));
    }
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
