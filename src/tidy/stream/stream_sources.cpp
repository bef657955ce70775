#include "tidy/stream/stream_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/list/line_cutter.h"

namespace tolvarix {
namespace {

// Cuts the complete lines of a chunk in pieces on the worker threads, and runs the
// caller's work on each part where it was cut; what it gives stays valid until its next Cut.
class PartCutter {
 public:
  explicit PartCutter(const StreamReading& how) : how_(how) {}
  std::span<const SourcePart> Cut(std::span<const AddressList::Entry> joined,
                                  std::string_view lines);

 private:
  // Pieces smaller than this are not worth a thread; a few per thread even out their speeds.
  static constexpr size_t kMinPiece = size_t{64} << 10;
  static constexpr size_t kPiecesPerThread = 2;

  const StreamReading& how_;
  std::optional<TaskGroup> pool_;
  std::vector<std::vector<AddressList::Entry>> pieces_;
  std::vector<size_t> borders_;
  std::vector<SourcePart> parts_;
};

size_t BytesOf(std::span<const AddressList::Entry> entries) {
  size_t bytes = 0;
  for (const AddressList::Entry& e : entries) bytes += e.size;
  return bytes;
}

std::span<const SourcePart> PartCutter::Cut(std::span<const AddressList::Entry> joined,
                                            std::string_view lines) {
  size_t want = lines.size() / kMinPiece;
  if (want > 1 && !pool_) {
    pool_.emplace(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max()));
  }
  if (pool_) want = std::min<size_t>(want, (pool_->Threads() + 1) * kPiecesPerThread);
  if (!lines.empty()) want = std::max<size_t>(want, 1);
  // Every piece begins where a line begins, so its lines are those of the whole text.
  borders_.assign(1, 0);
  for (size_t k = 1; k < want; ++k) {
    borders_.push_back(NextLineBorder(lines, std::max(borders_.back(), k * (lines.size() / want))));
  }
  borders_.push_back(lines.size());
  if (pieces_.size() < want) pieces_.resize(want);
  // The line the cutter joined comes first, then one part per piece (some may be empty).
  const size_t first = joined.empty() ? 0 : 1;
  const size_t n = first + want;
  parts_.assign(n, {});
  if (first) parts_[0] = {joined, BytesOf(joined)};
  if (how_.beforeParts && n > 0) how_.beforeParts(n);
  auto run = [&](size_t k) {
    if (k >= first) {
      std::vector<AddressList::Entry>& piece = pieces_[k - first];
      piece.clear();
      CutLines(lines.substr(borders_[k - first], borders_[k - first + 1] - borders_[k - first]),
               piece);
      parts_[k] = {piece, BytesOf(piece)};
    }
    if (how_.eachPart) how_.eachPart(k, parts_[k]);
  };
  if (want > 1) {
    pool_->ForEach(n, run);
  } else {
    for (size_t k = 0; k < n; ++k) run(k);
  }
  return parts_;
}

}  // namespace

StreamEnd StreamSources(std::span<const std::string> sources, const CodePage& page, FrameHost& host,
                        const std::function<void(const SourceBatch&)>& take,
                        const StreamReading& how, size_t& count, std::string* failure) {
  const size_t chunkSize = how.chunkSize == 0 ? kDefaultStreamChunk : how.chunkSize;
  // Three buffers: one being read into, one being cut, one a writer may still hold.
  ChunkReader reader(chunkSize, 3, ForEachOnWorkers);
  std::vector<AddressList::Entry> entries;
  PartCutter parted(how);
  size_t total = 0;
  count = 0;
  auto fail = [&](std::string text) {
    if (failure) *failure = std::move(text);
    return StreamEnd::kFailed;
  };
  for (size_t source = 0; source < sources.size(); ++source) {
    const std::string& line = sources[source];
    if (IsBlank(line)) continue;
    host.ShowProgress({"reading", 0, 0});
    LineCutter cutter(page.IsUtf8());
    size_t inFile = 0;
    const size_t fileStart = total;
    // `complete` are the chunk's complete lines when they come in parts (Take).
    auto hand = [&](const LineCutter::Cut& cut, ChunkReader::Chunk chunk,
                    std::string_view complete = {}) {
      std::span<const SourcePart> parts;
      size_t given = entries.size();
      if (how.inParts) {
        parts = parted.Cut(entries, complete);
        given = 0;
        for (const SourcePart& part : parts) given += part.entries.size();
      }
      const size_t lines = given + cut.counted;
      if (lines == 0) return;
      const size_t end = inFile + lines;
      for (size_t at = (inFile + kYieldInterval - 1) / kYieldInterval * kYieldInterval; at < end;
           at += kYieldInterval) {
        host.Yield({"reading", at, 0});
      }
      SourceBatch batch;
      batch.source = source;
      if (how.inParts) {
        batch.parts = parts;
      } else {
        batch.entries = entries;
      }
      batch.first = total;
      batch.count = lines;
      batch.joined = how.inParts ? entries.size() : cut.joined;
      batch.clean = cut.clean;
      batch.verbatim = cut.verbatim;
      batch.chunk = std::move(chunk);
      take(batch);
      inFile = end;
      total += lines;
      count = total;
      entries.clear();
    };
    int fd = -1;
    std::string head;  // a pipe's first bytes
    const ReadStatus status = OpenForReading(line, fd, how.rules, &head);
    if (status != ReadStatus::kOk) {
      if (status == ReadStatus::kUnreadable && (errno == EMFILE || errno == ENFILE)) {
        // Not the source's fault: skipping it would lose its addresses for no reason.
        return fail("cannot open source '" + line + "': " + std::strerror(errno));
      }
      host.SourceSkipped(line, status);
      if (how.stopOnUnreadable) return StreamEnd::kStopped;
      continue;
    }
    if (how.beginSource) how.beginSource(source);
    // Cuts the next bytes and hands on their lines.
    auto feed = [&](std::string_view bytes, ChunkReader::Chunk chunk) {
      if (how.inParts) {
        const std::string_view complete = cutter.Take(bytes, entries);
        hand({}, std::move(chunk), complete);
      } else {
        // Counted lines are written from the chunk, so only a chunk's may be counted.
        const bool count = how.countVerbatim && chunk != nullptr;
        hand(cutter.Feed(bytes, entries, count), std::move(chunk));
      }
    };
    if (!head.empty()) feed(head, nullptr);
    if (fd >= 0 && cutter.Ended()) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      // A pipe that no program writes to, or whose first bytes held a NUL: nothing more.
      cutter.Finish(entries);
      hand({}, nullptr);
      if (cutter.Ended()) host.ListCutAtNul(line, inFile + (cutter.NulStartsLine() ? 1 : 0));
      if (how.endSource) how.endSource(source);
      continue;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    reader.Start(fd);
    bool stopped = false;
    while (ChunkReader::Chunk chunk = reader.Next()) {
      const std::string_view bytes = *chunk;
      feed(bytes, std::move(chunk));
      if (cutter.Ended()) {
        stopped = true;
        break;
      }
    }
    reader.Stop();
    if (reader.Failed()) {
      // Nothing of it is kept: a list cut somewhere in the middle is no list the user has.
      const size_t at = inFile + 1;
      entries.clear();
      total = fileStart;
      count = total;
      host.SourceFailedAt(line, at, reader.Error());
      if (how.stopOnUnreadable) return StreamEnd::kStopped;
      if (!how.dropSource || !how.dropSource(source)) {
        return fail("cannot read source '" + line + "' at line " + std::to_string(at) + ": " +
                    std::strerror(reader.Error()) + "; what was read of it cannot be taken back");
      }
      continue;
    }
    if (!stopped && reader.Changed()) {
      return fail("source '" + line +
                  "' changed while it was read (its size or times are not what they were at "
                  "the start)");
    }
    cutter.Finish(entries);
    hand({}, nullptr);
    // A UTF-16 or binary file ends at its first NUL: named with the line it cut.
    if (cutter.Ended()) host.ListCutAtNul(line, inFile + (cutter.NulStartsLine() ? 1 : 0));
    if (how.endSource) how.endSource(source);
  }
  return StreamEnd::kRead;
}

}  // namespace tolvarix
