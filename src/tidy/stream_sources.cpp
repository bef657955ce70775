#include "tidy/stream_sources.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <vector>

#include "common/text_helpers.h"
#include "tidy/line_cutter.h"
#include "tidy/parallel_work.h"

namespace tolvarix {

namespace {

// Sources the whole reader takes: standard input and pipes, as the rules allow.
bool ReadWhole(const std::string& path, const ReadRules& rules) {
  if (rules.dashIsStandardInput && path == "-") return true;
  struct stat st {};
  return rules.pipes && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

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
      count = total;
      entries.clear();
    };
    if (ReadWhole(line, how.rules)) {
      ByteBuffer whole;
      const ReadStatus status = ReadWholeFile(line, whole, how.rules);
      if (status != ReadStatus::kOk) {
        host.SourceSkipped(line, status);
        if (how.stopOnUnreadable) return false;
        continue;
      }
      const LineCutter::Cut cut =
          cutter.Feed(std::string_view(whole.data.get(), whole.size), entries);
      hand(cut, nullptr);
      cutter.Finish(entries);
      hand({}, nullptr);
      continue;
    }
    int fd = -1;
    const ReadStatus status = OpenForReading(line, fd);
    if (status != ReadStatus::kOk) {
      host.SourceSkipped(line, status);
      if (how.stopOnUnreadable) return false;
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
    cutter.Finish(entries);
    hand({}, nullptr);
  }
  return true;
}

}  // namespace tolvarix
