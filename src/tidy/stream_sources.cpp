/*
 * Reads each source that is not blank in chunks, cuts the chunks into entries and passes them to
 * the caller's function one batch at a time, in source order. One entry vector serves all batches:
 * the cutter fills it, and the local hand function wraps it in a batch and clears it after the
 * call. Each source gets a cutter of its own, which carries an unfinished line from chunk to chunk
 * and must be finished after the last one.
 */
#include "tidy/stream_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "common/text_helpers.h"
#include "tidy/line_cutter.h"
#include "tidy/parallel_work.h"

namespace tolvarix {

bool StreamSources(std::span<const std::string> sources, const CodePage& page, FrameHost& host,
                   const std::function<void(const SourceBatch&)>& take, const StreamReading& how,
                   size_t& count) {
  const size_t chunkSize = how.chunkSize == 0 ? kDefaultStreamChunk : how.chunkSize;
  // Three buffers: one being read into, one being cut, one a writer may still hold.
  ChunkReader reader(chunkSize, 3, [](size_t n, const std::function<void(size_t)>& task) {
    WorkerPool pool(WorkerPool::ThreadsFor(std::numeric_limits<size_t>::max()));
    pool.ForEach(n, task);
  });
  std::vector<AddressList::Entry> entries;
  size_t total = 0;
  count = 0;
  for (const std::string& line : sources) {
    if (IsBlank(line)) continue;
    host.ShowProgress({"reading", 0, 0});
    LineCutter cutter(page.IsUtf8());
    size_t inFile = 0;
    auto hand = [&](const LineCutter::Cut& cut, ChunkReader::Chunk chunk) {
      const size_t lines = entries.size() + cut.counted;
      if (lines == 0) return;
      const size_t end = inFile + lines;
      // Rounds the position up to the next multiple of the interval, so yields fall on the same
      // entries however the chunks divide the file. With an interval of 2000, a batch of entries
      // 1500 to 2499 yields once, at 2000; one of 2500 to 3499 does not yield.
      for (size_t at = (inFile + kYieldInterval - 1) / kYieldInterval * kYieldInterval; at < end;
           at += kYieldInterval) {
        host.Yield({"reading", at, 0});
      }
      SourceBatch batch;
      batch.entries = entries;
      batch.first = total;
      batch.count = lines;
      batch.joined = cut.joined;
      batch.clean = cut.clean;
      batch.verbatim = cut.verbatim;
      batch.chunk = std::move(chunk);
      take(batch);
      inFile = end;
      total += lines;
      // Set after every batch, so an early return still leaves the number handed on.
      count = total;
      entries.clear();
    };
    int fd = -1;
    std::string head;  // a pipe's first bytes
    const ReadStatus status = OpenForReading(line, fd, how.rules, &head);
    if (status != ReadStatus::kOk) {
      host.SourceSkipped(line, status);
      if (how.stopOnUnreadable) return false;
      continue;
    }
    if (!head.empty()) hand(cutter.Feed(head, entries), nullptr);
    // The reader is never started on this descriptor, so it is closed here.
    if (fd >= 0 && cutter.Ended()) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      // A pipe that no program writes to, or whose first bytes held a NUL: nothing more.
      cutter.Finish(entries);
      hand({}, nullptr);
      continue;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    reader.Start(fd);
    while (ChunkReader::Chunk chunk = reader.Next()) {
      const LineCutter::Cut cut = cutter.Feed(*chunk, entries, how.countVerbatim);
      hand(cut, std::move(chunk));
      if (cutter.Ended()) break;
    }
    reader.Stop();
    if (reader.Failed()) {
      // What came before the failure stays; the unfinished line does not.
      host.SourceSkipped(line, ReadStatus::kUnreadable);
      if (how.stopOnUnreadable) return false;
      continue;
    }
    // The last line may lack a line end; only now is it known to be complete.
    cutter.Finish(entries);
    hand({}, nullptr);
  }
  return true;
}

}  // namespace tolvarix
