#include "tidy/list/entry_writer.h"

#include <algorithm>
#include <vector>

#include "common/safe_file_writer.h"
#include "common/task_group.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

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
  // never sits in memory at once. Batches are whole multiples of the yield interval, so
  // the yields fall before their entries, on this thread, in order.
  constexpr size_t kBatch = kYieldInterval * 16;
  TaskGroup pool(ownThreads ? TaskGroup::ThreadsFor(n) : 0);
  const size_t perRound = (pool.Threads() + 1) * 2;
  std::vector<std::string> chunks(perRound);
  for (size_t start = 0; ok && start < n; start += kBatch * perRound) {
    const size_t batches = std::min(perRound, (n - start + kBatch - 1) / kBatch);
    if (beforeEntry) {
      const size_t roundEnd = std::min(n, start + batches * kBatch);
      for (size_t i = start; i < roundEnd; i += kYieldInterval) beforeEntry(i);
    }
    pool.ForEach(batches, [&](size_t b) {
      const size_t first = start + b * kBatch;
      const size_t last = std::min(n, first + kBatch);
      size_t bytes = 0;
      for (size_t i = first; i < last; ++i) bytes += entries[i].size + lineEnd.size();
      std::string& chunk = chunks[b];
      chunk.clear();
      chunk.reserve(bytes);
      for (size_t i = first; i < last; ++i) {
        chunk.append(entries[i].data, entries[i].size);
        chunk.append(lineEnd);
      }
    });
    for (size_t b = 0; ok && b < batches; ++b) ok = writer.Write(chunks[b]);
  }
  if (ok) ok = writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

}  // namespace tolvarix
