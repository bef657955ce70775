/*
 * Writes entries, each followed by the line end, through a SafeFileWriter, stopping at the first
 * failure.
 */
#include "entry_writer.h"

#include "file_helpers.h"
#include "frame_host.h"

namespace tolvarix {

bool WriteEntryLines(std::span<const AddressList::Entry> entries, const std::string& path,
                     std::string_view lineEnd, const std::function<void(size_t)>& beforeEntry,
                     std::string* error) {
  SafeFileWriter writer;
  bool ok = writer.Open(path);
  // Built and written in chunks, so the text never sits in memory whole.
  constexpr size_t kChunk = size_t{4} << 20;
  std::string chunk;
  // A chunk is written only once it has reached kChunk, so the last entry may run past it; the
  // extra room usually spares a reallocation.
  if (ok) chunk.reserve(kChunk + 4096);
  const size_t n = entries.size();
  for (size_t i = 0; ok && i < n; ++i) {
    if (beforeEntry && i % kYieldInterval == 0) beforeEntry(i);
    chunk.append(entries[i].data, entries[i].size);
    chunk.append(lineEnd);
    if (chunk.size() >= kChunk) {
      ok = writer.Write(chunk);
      chunk.clear();
    }
  }
  if (ok && !chunk.empty()) ok = writer.Write(chunk);
  // Reached only when every write succeeded. An empty list commits too.
  if (ok) ok = writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

}  // namespace tolvarix
