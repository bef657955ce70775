#pragma once
// The sort of lists larger than the memory they may use. Entries come with their
// comparison keys (the keys whose byte order is the comparison's order and which are
// equal exactly when their entries compare equal) and their list positions. They are
// ordered by key, and entries with equal keys by position. What fits in the budget is
// sorted in memory; beyond it, sorted runs go to a private folder under the temporary
// directory and are merged k-way, in more than one pass when the runs outnumber the file
// descriptors or the memory left for reading them. The last merge is split by key range
// across the worker threads, each range merged from every run, and handed on range by range.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/temporary_files.h"
#include "tidy/sort/run_file.h"
#include "tidy/sort/spill_folder.h"

namespace tolvarix {

class TaskGroup;

// How runs are stored: zstd at its fastest level wrote and read runs faster than the
// plain bytes on this machine's disks, and in a third of the space (bench/RESULTS.md);
// plain in a build without zstd.
inline constexpr RunCodec kDefaultRunCodec = kRunCompression ? RunCodec::kZstd : RunCodec::kPlain;

struct SpillSettings {
  // The working memory: the records held for one run, or the blocks of the runs merged.
  size_t memoryBytes = size_t{256} << 20;
  // The folder the private spill folder is made in; see TemporaryDirectory.
  std::string temporaryDirectory = "/tmp";
  TemporaryFiles* temporaries = nullptr;  // required
  // Worker threads beside the caller for sorting a run; 0 sorts on the caller alone.
  unsigned threads = 0;
  RunCodec codec = kDefaultRunCodec;
  // The entries are added in list order (rising positions) and the caller does not need
  // the positions handed back. Each run then covers a stretch of the list and the merges
  // keep runs in list order, ties going to the earlier run, so the runs leave positions
  // out (a fifth of their size) and Finish hands every position on as 0.
  bool addedInListOrder = false;
  // Descriptors left free for what the caller holds open besides the sort's files.
  size_t reservedDescriptors = 16;
  // Called with the number of runs written so far after each one, for the progress shown.
  std::function<void(size_t runs)> runWritten;
};

// What a sort did, for the progress shown and the benchmark.
struct SpillStats {
  size_t runs = 0;                  // runs written from memory
  size_t mergePasses = 0;           // passes before the last merge
  size_t mergeRanges = 0;           // key ranges the last merge was split into; 0 for one
  std::uint64_t diskBytes = 0;      // bytes written to the spill folder, every pass
  std::uint64_t peakDiskBytes = 0;  // the most the folder held at once
};

class ExternalSort {
 public:
  explicit ExternalSort(SpillSettings settings);
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // Takes one entry (copied). Throws SpillError when a run cannot be written.
  void Add(std::string_view key, std::string_view entry, std::uint64_t position);
  // Hands every entry to `emit` in order, then removes the spill folder. `mergeBytes`,
  // when not 0, is the memory the merge may use instead of the whole budget. Throws
  // SpillError, or what `emit` throws; either way nothing is left on disk.
  void Finish(const std::function<void(const SortedEntry&)>& emit, size_t mergeBytes = 0);

  bool Spilled() const { return folder_.has_value(); }
  const SpillStats& Stats() const { return stats_; }
  // The spill folder's path while it exists, else empty.
  std::string FolderPath() const { return folder_ ? folder_->Path() : std::string(); }

 private:
  struct Item {
    std::uint64_t prefix;  // the key's first 8 bytes, big-endian, zero-padded
    std::uint64_t offset;  // of the record in the arena
  };
  struct Record;
  class Merger;
  class RangeMerge;

  Record At(const Item& item) const;
  int Compare(const Item& a, const Item& b) const;
  void SortHeld(TaskGroup& pool);
  // Blocks sealed side by side while a run is written.
  size_t SealWindow() const;
  void SpillHeld();
  void ReleaseHeld();
  // How many runs one merge may read at once with `mergeBytes` of memory.
  size_t MergeWidth(size_t mergeBytes) const;
  void MergeRuns(const std::vector<std::string>& names,
                 const std::function<void(const SortedEntry&)>& emit);
  // The last merge split by key range on the worker threads; false (nothing done) where
  // the budget, the descriptors or the runs leave too little to split.
  bool MergeInRanges(size_t mergeBytes, const std::function<void(const SortedEntry&)>& emit);
  void NoteDisk(std::uint64_t written, std::uint64_t removed);

  SpillSettings settings_;
  size_t blockBytes_;
  size_t heldBytes_ = 0;  // the budget less the blocks being sealed
  std::string arena_;
  bool reserved_ = false;
  std::vector<Item> items_;
  std::vector<RunBlock> blocks_;
  std::vector<std::string> sealed_;
  std::vector<RunBlockMark> sealedMarks_;
  std::optional<SpillFolder> folder_;
  std::vector<std::string> runs_;
  std::vector<std::uint64_t> runBytes_;
  std::vector<std::vector<RunBlockMark>> runMarks_;  // each run's blocks
  std::uint64_t diskHeld_ = 0;
  SpillStats stats_;
};

// Dedupe beyond memory: of each class of equal keys the first in list order is kept and
// handed to `kept`, in key order. Each other member goes to `removed`, when given, with
// the kept entry it matched, in list order, after the last kept one (a second sort, by
// position, beyond memory too).
void DedupeSorted(ExternalSort& sort, const SpillSettings& settings,
                  const std::function<void(const SortedEntry&)>& kept,
                  const std::function<void(std::string_view removed, std::string_view keptEntry,
                                           std::uint64_t position)>& removed);

}  // namespace tolvarix
