#include "tidy/stream_output.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tidy/parallel_work.h"

namespace tolvarix {

void EntryOutput::Next(size_t need) {
  Flush();
  if (need > file_.Queue().BufferSize()) return;  // AddLarge takes it
  buffer_ = &file_.Acquire();
}

void EntryOutput::Flush() {
  if (!buffer_) return;
  if (buffer_->size > 0) {
    file_.Submit(*buffer_);
  } else {
    file_.Queue().Release(*buffer_);
  }
  buffer_ = nullptr;
}

void EntryOutput::AddLarge(std::string_view entry, std::string_view lineEnd) {
  // An entry larger than a buffer goes in a block of its own.
  auto block = std::make_shared<std::string>();
  block->reserve(entry.size() + lineEnd.size());
  block->append(entry);
  block->append(lineEnd);
  const std::string_view bytes = *block;
  file_.SubmitHeld(bytes, std::move(block));
}

void EntryOutput::AddHeld(std::string_view bytes, std::shared_ptr<const void> hold) {
  Flush();
  file_.SubmitHeld(bytes, std::move(hold));
}

StreamReading ReadingOf(const OperationFrame& frame) {
  StreamReading how;
  how.rules = frame.Inputs().readRules;
  how.stopOnUnreadable = frame.Inputs().stopOnUnreadable;
  how.chunkSize = frame.Context().streamChunk;
  return how;
}

bool StreamToFile(OperationFrame& frame, StreamedFile& file, const StreamPlan& plan,
                  StreamCounts& counts) {
  counts = {};
  EntryOutput output(file);
  const bool writing = file.IsOpen();
  const bool merging = !plan.mark && plan.lineEnd == "\r\n";
  std::optional<WorkerPool> pool;
  std::vector<RemovalMark> marked;
  constexpr size_t kBlock = 4096;
  auto take = [&](const SourceBatch& batch) {
    const auto entries = batch.entries;
    counts.input += batch.count;
    if (!plan.mark) {
      counts.output += batch.count;
      if (!writing) return;
      if (merging && batch.clean && batch.chunk) {
        // Already in the written form: the chunk's bytes go out as they are.
        for (size_t i = 0; i < batch.joined; ++i) output.Add(entries[i].View(), plan.lineEnd);
        if (!batch.verbatim.empty()) output.AddHeld(batch.verbatim, batch.chunk);
        return;
      }
      for (const AddressList::Entry& entry : entries) output.Add(entry.View(), plan.lineEnd);
      return;
    }
    if (plan.prepare) plan.prepare(entries);
    marked.assign(entries.size(), 0);
    const size_t blocks = (entries.size() + kBlock - 1) / kBlock;
    if (blocks > 1 && !pool)
      pool.emplace(WorkerPool::ThreadsFor(std::numeric_limits<size_t>::max()));
    auto markBlock = [&](size_t b) {
      const size_t begin = b * kBlock;
      const size_t end = std::min(entries.size(), begin + kBlock);
      plan.mark(entries.subspan(begin, end - begin), marked.data() + begin);
    };
    if (blocks > 1) {
      pool->ForEach(blocks, markBlock);
    } else if (blocks == 1) {
      markBlock(0);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (marked[i]) {
        if (plan.dropped) plan.dropped(entries[i].View(), marked[i]);
        continue;
      }
      ++counts.output;
      if (writing) output.Add(entries[i].View(), plan.lineEnd);
    }
  };
  size_t streamed = 0;
  StreamReading how = ReadingOf(frame);
  how.countVerbatim = merging;
  const bool read = StreamSources(frame.Inputs().sourceLines, frame.Context().locale.Page(),
                                  frame.Host(), take, how, streamed);
  output.Flush();
  frame.Result().inputCount = counts.input;
  frame.Result().outputCount = counts.output;
  if (!read) frame.Result().outcome = Outcome::kReadFailed;
  return read;
}

bool CommitOutput(OperationFrame& frame, StreamedFile& file, const std::string& path) {
  if (file.Commit()) return true;
  frame.RecordFailure(path, file.Error());
  return false;
}

bool StreamToOutput(OperationFrame& frame, const StreamPlan& plan,
                    const std::function<void(const StreamCounts&)>& afterReading) {
  WriteQueue queue(kStreamBufferSize, kStreamBuffers);
  StreamedFile file(queue, frame.Context().temporaries);
  // The output is a temporary file until the commit, so a source it replaces is still
  // read as it was.
  const std::string& path = frame.Inputs().outPath;
  if (frame.Inputs().dashOutputIsStandardOutput && path == "-") {
    file.OpenStandardOutput();
  } else {
    file.Open(path);
  }
  StreamCounts counts;
  // An unreadable source that ends the run: the temporary file goes, nothing is replaced.
  if (!StreamToFile(frame, file, plan, counts)) return false;
  if (afterReading) afterReading(counts);
  return CommitOutput(frame, file, frame.Inputs().outPath);
}

void YieldOverPositions(FrameHost& host, std::string_view stage, size_t n, bool ascending) {
  const size_t blocks = (n + kYieldInterval - 1) / kYieldInterval;
  for (size_t k = 0; k < blocks; ++k) {
    const size_t b = ascending ? k : blocks - 1 - k;
    host.Yield({stage, b * kYieldInterval, n});
  }
}

}  // namespace tolvarix
