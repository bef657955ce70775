/*
 * Feeds a batch's lines to its source's scan in stream order, numbering them as it goes, until one
 * is bad.
 */
#include "tidy/stream/batch_text_scan.h"

#include <string_view>

namespace tolvarix {

bool ScanBatch(SourceTextScan& scan, const SourceBatch& batch, size_t firstLine) {
  // A source is reported once: batches after its first bad line give false.
  if (scan.BadLine() != 0) return false;
  scan.Chunk(batch.chunk ? std::string_view(*batch.chunk) : std::string_view());
  size_t line = firstLine;
  bool found = false;
  // The first `joined` entries began in an earlier chunk: their bytes are not the chunk's.
  auto lines = [&](std::span<const AddressList::Entry> entries, bool inChunk) {
    found = found || scan.Lines(line, entries, inChunk);
    line += entries.size();
  };
  if (!batch.parts.empty()) {
    for (size_t k = 0; k < batch.parts.size(); ++k) {
      // When there are joined entries, part 0 holds exactly those.
      lines(batch.parts[k].entries, k > 0 || batch.joined == 0);
    }
    return found;
  }
  const size_t joined = std::min(batch.joined, batch.entries.size());
  lines(batch.entries.first(joined), false);
  lines(batch.entries.subspan(joined), true);
  if (batch.clean) found = found || scan.Lines(line, batch.verbatim);
  return found;
}

}  // namespace tolvarix
