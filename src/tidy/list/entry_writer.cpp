#include "tidy/list/entry_writer.h"

#include <algorithm>
#include <vector>

#include "common/safe_file_writer.h"
#include "common/task_group.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {
namespace {

// The lines of `entries`, each followed by `lineEnd`, in `chunk` (whose room is kept).
void BuildLines(std::span<const AddressList::Entry> entries, std::string_view lineEnd,
                std::string& chunk) {
  size_t bytes = 0;
  for (const AddressList::Entry& entry : entries) bytes += entry.size + lineEnd.size();
  chunk.clear();
  chunk.reserve(bytes);
  for (const AddressList::Entry& entry : entries) {
    chunk.append(entry.data, entry.size);
    chunk.append(lineEnd);
  }
}

}  // namespace

bool WriteEntryLines(std::span<const AddressList::Entry> entries, const std::string& path,
                     std::string_view lineEnd, TemporaryFiles* temporaries,
                     const std::function<void(size_t)>& beforeEntry, std::string* error,
                     bool ownThreads) {
  SafeFileWriter writer(temporaries);
  if (!writer.Open(path)) {
    if (error) *error = writer.Error();
    return false;
  }
  return WriteEntryLines(entries, writer, lineEnd, beforeEntry, error, ownThreads);
}

bool WriteEntryLines(std::span<const AddressList::Entry> entries, SafeFileWriter& writer,
                     std::string_view lineEnd, const std::function<void(size_t)>& beforeEntry,
                     std::string* error, bool ownThreads) {
  bool ok = true;
  const size_t n = entries.size();
  // The text is built in batches, several at a time on the pool, and written in order:
  // sorted lists jump all over memory, so building is the slow part, and the whole text
  // never sits in memory at once. While one round of batches is written, the pool builds
  // the next, so that the write, which only this thread does, costs no time of its own.
  // Batches are whole multiples of the yield interval, so the yields fall before their
  // entries, on this thread, in order.
  constexpr size_t kBatch = kYieldInterval * 16;
  // Declared before the pool, whose end waits for the tasks that fill them.
  std::vector<std::string> chunks;
  TaskGroup pool(ownThreads ? TaskGroup::ThreadsFor(n) : 0);
  const size_t perRound = (pool.Threads() + 1) * 2;
  const size_t roundSize = kBatch * perRound;
  chunks.resize(perRound * 2);
  // Yields for the round at `start`, then its batches queued on the pool into the chunks
  // of round parity `side`; returns how many batches it has.
  auto queueRound = [&](size_t start, size_t side) {
    const size_t batches = std::min(perRound, (n - start + kBatch - 1) / kBatch);
    if (beforeEntry) {
      const size_t roundEnd = std::min(n, start + batches * kBatch);
      for (size_t i = start; i < roundEnd; i += kYieldInterval) beforeEntry(i);
    }
    for (size_t b = 0; b < batches; ++b) {
      const size_t first = start + b * kBatch;
      std::string* chunk = &chunks[side * perRound + b];
      pool.Submit([&entries, lineEnd, first, last = std::min(n, first + kBatch), chunk] {
        BuildLines(entries.subspan(first, last - first), lineEnd, *chunk);
      });
    }
    return batches;
  };
  size_t batches = n > 0 ? queueRound(0, 0) : 0;
  pool.Wait();
  for (size_t start = 0, side = 0; ok && start < n; start += roundSize, side ^= 1) {
    const size_t next = start + roundSize;
    const size_t nextBatches = next < n ? queueRound(next, side ^ 1) : 0;
    for (size_t b = 0; ok && b < batches; ++b) ok = writer.Write(chunks[side * perRound + b]);
    pool.Wait();
    batches = nextBatches;
  }
  if (ok) ok = writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

}  // namespace tolvarix
