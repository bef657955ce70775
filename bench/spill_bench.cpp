// Times the sort beyond memory on a list: keying, the runs, the merge, the peak memory
// and the temporary disk used, for a budget and a run codec.
//
//   tolvarix_bench_spill LIST BUDGET_MB plain|zstd TMPDIR OUT [dedupe]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"
#include "common/task_group.h"
#include "common/temporary_files.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/external_sort.h"

using namespace tolvarix;

namespace {

// Reads the list in chunks, builds the chunk's collation keys on a thread pool, and hands keys and
// lines to the external sort one at a time in input order. The sorted entries then stream through
// one writer into OUT, with or without repeats. Timings and the sort's own counters go to stderr
// at the end.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: tolvarix_bench_spill LIST BUDGET_MB plain|zstd TMPDIR OUT [dedupe]\n";
    return 2;
  }
  const std::string codecName = argv[3];
  SpillSettings settings;
  // Shifting by 20 turns megabytes into bytes: 64 becomes 67108864.
  settings.memoryBytes = std::stoull(argv[2]) << 20;
  settings.codec = codecName == "plain" ? RunCodec::kPlain : RunCodec::kZstd;
  settings.temporaryDirectory = argv[4];
  TemporaryFiles temporaries;
  temporaries.RemoveOnSignal();
  settings.temporaries = &temporaries;
  // Leaves one core for the calling thread.
  settings.threads = AvailableCores() - 1;
  const bool dedupe = argc > 6 && std::string_view(argv[6]) == "dedupe";
  const SystemLocale locale = SystemLocale::FromEnvironment();

  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[5], std::ios::binary);
  std::vector<char> outBuffer(1 << 20);
  out.rdbuf()->pubsetbuf(outBuffer.data(), static_cast<std::streamsize>(outBuffer.size()));
  ExternalSort sort(settings);
  constexpr size_t kChunk = 1 << 18;
  constexpr size_t kBlock = 4096;
  std::vector<std::string> lines;
  // Slots are reused from chunk to chunk; only the first lines.size() of them belong to the
  // current chunk.
  std::vector<std::string> keys(kChunk);
  std::string line;
  std::uint64_t position = 0;
  double keying = 0;
  TaskGroup pool(settings.threads);
  for (bool more = true; more;) {
    lines.clear();
    // The size test must come first: otherwise a full chunk would read one more line and lose it.
    // A failed read clears more, yet the partial chunk is still keyed and added below.
    while (lines.size() < kChunk && (more = static_cast<bool>(std::getline(in, line)))) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    const auto keyStart = std::chrono::steady_clock::now();
    // Each block writes only its own keys, so the workers need no lock. A full chunk of 262144
    // lines makes 64 blocks.
    ForEachBlock(pool, lines.size(), kBlock, false, nullptr, [&](size_t b, size_t e) {
      for (size_t i = b; i < e; ++i) {
        keys[i].clear();
        AppendCollatorKey(lines[i], KeyPart::kWhole, locale, keys[i]);
      }
    });
    keying += Since(keyStart);
    // Adding stays on this thread, and position runs on across chunks, so it numbers the lines
    // from 0 and ends as the entry count.
    for (size_t i = 0; i < lines.size(); ++i) sort.Add(keys[i], lines[i], position++);
  }
  const double added = Since(start);
  auto write = [&out](const SortedEntry& e) {
    out.write(e.entry.data(), static_cast<std::streamsize>(e.entry.size()));
    out.write("\r\n", 2);
  };
  if (dedupe) {
    DedupeSorted(sort, settings, write, nullptr);
  } else {
    sort.Finish(write);
  }
  // Flushed before the total is taken, so that time includes handing over the last output.
  out.flush();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const SpillStats& s = sort.Stats();
  // Disk figures are in millions of bytes, while ru_maxrss, in kilobytes on Linux, is divided by
  // 1024.
  std::fprintf(stderr,
               "entries %llu  codec %s  total %.2f s (read+key+runs %.2f, keying %.2f)  runs %zu  "
               "passes %zu  disk written %.0f MB  disk peak %.0f MB  peak RSS %ld MB\n",
               static_cast<unsigned long long>(position), codecName.c_str(), Since(start), added,
               keying, s.runs, s.mergePasses, s.diskBytes / 1e6, s.peakDiskBytes / 1e6,
               usage.ru_maxrss / 1024);
  return 0;
}
