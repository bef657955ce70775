#include "tidy/sort/external_sort.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <utility>

#include "common/platform/machine.h"
#include "common/task_group.h"
#include "tidy/sort/partition_sort.h"

namespace tolvarix {
namespace {

constexpr size_t kRecordHeader = 16;  // position, key length, entry length
constexpr size_t kMinBlock = 4096;
constexpr size_t kMaxBlock = size_t{1} << 20;
// Runs shorter than this are sorted and written on the calling thread alone.
constexpr size_t kParallelFrom = 1024;
// The records a range merge hands on go in chunks of about this size, or of a quarter of a
// block when blocks are smaller, but not below the least.
constexpr size_t kMostChunk = size_t{256} << 10;
constexpr size_t kLeastChunk = size_t{1} << 10;

void PutU64(std::uint64_t v, char* out) { std::memcpy(out, &v, 8); }
std::uint64_t GetU64(const char* in) {
  std::uint64_t v = 0;
  std::memcpy(&v, in, 8);
  return v;
}
void PutU32(std::uint32_t v, char* out) { std::memcpy(out, &v, 4); }
std::uint32_t GetU32(const char* in) {
  std::uint32_t v = 0;
  std::memcpy(&v, in, 4);
  return v;
}

// A record whole, as the arena and the range merge's chunks hold it.
void AppendRecord(std::string_view key, std::string_view entry, std::uint64_t position,
                  std::string& out) {
  char header[kRecordHeader];
  PutU64(position, header);
  PutU32(static_cast<std::uint32_t>(key.size()), header + 8);
  PutU32(static_cast<std::uint32_t>(entry.size()), header + 12);
  out.append(header, kRecordHeader);
  out.append(key);
  out.append(entry);
}

SortedEntry RecordAt(const char* p) {
  const std::uint32_t keySize = GetU32(p + 8);
  const std::uint32_t entrySize = GetU32(p + 12);
  return {std::string_view(p + kRecordHeader, keySize),
          std::string_view(p + kRecordHeader + keySize, entrySize), GetU64(p)};
}

// The records of one merge split by key range: keys from `lo` on (every key when empty) and,
// when `bounded`, below `hi`, read from the block of each run that `offsets` names.
struct KeyRange {
  std::string lo;
  std::string hi;
  bool bounded = false;
  std::vector<std::uint64_t> offsets;
};

std::uint64_t KeyPrefix(std::string_view key) {
  std::uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) {
    v = (v << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return v;
}

int CompareEntries(const SortedEntry& a, const SortedEntry& b) {
  if (const int c = a.key.compare(b.key)) return c;
  return a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
}

// Descriptors this process may still open.
size_t FreeDescriptors() {
  constexpr size_t kUnlimited = size_t{1} << 16;
  const size_t cur = platform::CurrentDescriptorLimit(kUnlimited);
  if (cur == kUnlimited) return kUnlimited;
  // The count leaves out the listing's own descriptor; this one counts it.
  const size_t listed = platform::OpenDescriptors(kUnlimited);
  const size_t open = listed == kUnlimited ? 0 : listed + 1;
  return cur > open ? cur - open : 0;
}

}  // namespace

struct ExternalSort::Record {
  SortedEntry Entry() const { return {key, entry, position}; }
  std::string_view key;
  std::string_view entry;
  std::uint64_t position;
};

ExternalSort::ExternalSort(SpillSettings settings)
    : settings_(std::move(settings)),
      blockBytes_(std::clamp(settings_.memoryBytes / 64, kMinBlock, kMaxBlock)) {
  // The blocks sealed side by side while a run is written come out of the budget too.
  const size_t sealing = std::min(settings_.memoryBytes / 4, SealWindow() * 2 * blockBytes_);
  heldBytes_ = settings_.memoryBytes - sealing;
}

size_t ExternalSort::SealWindow() const { return std::min<size_t>(settings_.threads + 1, 16); }

ExternalSort::~ExternalSort() = default;

ExternalSort::Record ExternalSort::At(const Item& item) const {
  const SortedEntry e = RecordAt(arena_.data() + item.offset);
  return {e.key, e.entry, e.position};
}

int ExternalSort::Compare(const Item& a, const Item& b) const {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  return CompareEntries(At(a).Entry(), At(b).Entry());
}

void ExternalSort::Add(std::string_view key, std::string_view entry, std::uint64_t position) {
  const size_t size = kRecordHeader + key.size() + entry.size();
  if (!items_.empty() && arena_.size() + size + (items_.size() + 1) * sizeof(Item) > heldBytes_) {
    SpillHeld();
  }
  if (!reserved_) {
    reserved_ = true;
    // Reserved once, touched only as it fills: the budget bounds what is resident.
    arena_.reserve(heldBytes_);
    items_.reserve(heldBytes_ / (sizeof(Item) + kRecordHeader));
  }
  const size_t at = arena_.size();
  AppendRecord(key, entry, position, arena_);
  items_.push_back({KeyPrefix(key), at});
}

void ExternalSort::SortHeld(TaskGroup& pool) {
  PartitionSort(
      items_.data(), items_.size(), [this](const Item& a, const Item& b) { return Compare(a, b); },
      pool);
}

void ExternalSort::SpillHeld() {
  TaskGroup pool(items_.size() < kParallelFrom ? 0 : settings_.threads);
  SortHeld(pool);
  if (!folder_) {
    if (!settings_.temporaries) throw SpillError(settings_.temporaryDirectory, EINVAL);
    folder_.emplace(settings_.temporaryDirectory, *settings_.temporaries);
  }
  RunWriter writer(*folder_, blockBytes_, settings_.codec, !settings_.addedInListOrder);
  // The blocks are coded and compressed a window at a time, one on each thread, and
  // written in order.
  const size_t n = items_.size();
  const size_t perBlock = std::max<size_t>(1, blockBytes_ * n / std::max<size_t>(1, arena_.size()));
  const size_t window = std::min<size_t>(pool.Threads() + 1, SealWindow());
  blocks_.resize(window, RunBlock(settings_.codec, !settings_.addedInListOrder));
  sealed_.resize(window);
  sealedMarks_.resize(window);
  for (size_t first = 0; first < n; first += window * perBlock) {
    const size_t count = std::min(window, (n - first + perBlock - 1) / perBlock);
    pool.ForEach(count, [&](size_t b) {
      const size_t begin = first + b * perBlock;
      const size_t end = std::min(n, begin + perBlock);
      for (size_t i = begin; i < end; ++i) {
        const Record r = At(items_[i]);
        blocks_[b].Append(r.key, r.entry, r.position);
      }
      blocks_[b].Seal(sealed_[b], sealedMarks_[b]);
    });
    for (size_t b = 0; b < count; ++b) writer.WriteSealed(sealed_[b], std::move(sealedMarks_[b]));
  }
  runs_.push_back(writer.Finish());
  runBytes_.push_back(writer.Written());
  runMarks_.push_back(writer.TakeMarks());
  NoteDisk(writer.Written(), 0);
  ++stats_.runs;
  arena_.clear();
  items_.clear();
  if (settings_.runWritten) settings_.runWritten(stats_.runs);
}

void ExternalSort::ReleaseHeld() {
  std::string().swap(arena_);
  std::vector<Item>().swap(items_);
}

void ExternalSort::NoteDisk(std::uint64_t written, std::uint64_t removed) {
  stats_.diskBytes += written;
  diskHeld_ += written;
  diskHeld_ -= removed;
  stats_.peakDiskBytes = std::max(stats_.peakDiskBytes, diskHeld_);
}

size_t ExternalSort::MergeWidth(size_t mergeBytes) const {
  // Each run read holds a decoded block and its stored bytes; two at least, however small
  // the budget.
  const size_t byMemory = std::max<size_t>(2, mergeBytes / (2 * blockBytes_ + 256));
  const size_t free = FreeDescriptors();
  // One descriptor for the run a pass writes.
  const size_t byDescriptors =
      free > settings_.reservedDescriptors + 1 ? free - settings_.reservedDescriptors - 1 : 0;
  const size_t width = std::min(byMemory, byDescriptors);
  if (width < 2) throw SpillError(folder_->Path(), EMFILE);
  return width;
}

// The k-way merge of open runs, the least first, through a tree of losers: each record
// taken costs one comparison per level on the way from its run's leaf to the root (a
// heap takes about twice as many), ties going to the earlier list position, or to the
// earlier run where the runs hold no positions.
// With a key range, only the runs' records in it are merged.
class ExternalSort::Merger {
 public:
  Merger(const SpillFolder& folder, const std::vector<std::string>& names, RunCodec codec,
         bool positions, const KeyRange* range = nullptr)
      : range_(range) {
    readers_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      readers_.push_back(std::make_unique<RunReader>(folder, names[i], codec, positions));
      live_.push_back(range ? Start(*readers_.back(), range->offsets[i]) : readers_.back()->Next());
    }
    Build();
  }

  // Merges `range` next, with the same files open.
  void Restart(const KeyRange& range) {
    range_ = &range;
    for (size_t i = 0; i < readers_.size(); ++i) live_[i] = Start(*readers_[i], range.offsets[i]);
    Build();
  }

  // Hands each record to `emit` until the runs end (true) or `emit` returns false (false).
  template <class Emit>
  bool Run(const Emit& emit) {
    const size_t k = readers_.size();
    while (k > 0 && live_[losers_[0]]) {
      size_t winner = losers_[0];
      if (!emit(readers_[winner]->Current())) return false;
      live_[winner] = readers_[winner]->Next() && Within(*readers_[winner]);
      for (size_t node = (winner + k) / 2; node > 0; node /= 2) {
        if (Less(losers_[node], winner)) std::swap(losers_[node], winner);
      }
      losers_[0] = winner;
    }
    return true;
  }

 private:
  // Reads `reader` on from `offset` to its first record in the range.
  bool Start(RunReader& reader, std::uint64_t offset) const {
    reader.SeekBlock(offset);
    bool live = reader.Next();
    while (live && reader.Current().key < range_->lo) live = reader.Next();
    return live && Within(reader);
  }
  bool Within(const RunReader& reader) const {
    return !range_ || !range_->bounded || reader.Current().key < range_->hi;
  }

  // Whether run a's record comes before run b's; a finished run comes after every other.
  bool Less(size_t a, size_t b) const {
    if (!live_[a] || !live_[b]) return live_[a];
    const int c = CompareEntries(readers_[a]->Current(), readers_[b]->Current());
    return c != 0 ? c < 0 : a < b;
  }

  // Leaves k..2k-1 are the runs, node n's children 2n and 2n+1; each inner node keeps the
  // loser of its match, node 0 the overall winner.
  void Build() {
    const size_t k = readers_.size();
    losers_.assign(std::max<size_t>(k, 1), 0);
    std::vector<size_t> winners(2 * k);
    for (size_t i = 0; i < k; ++i) winners[k + i] = i;
    for (size_t n = k - 1; n >= 1 && k > 1; --n) {
      const size_t a = winners[2 * n];
      const size_t b = winners[2 * n + 1];
      winners[n] = Less(b, a) ? b : a;
      losers_[n] = winners[n] == a ? b : a;
    }
    if (k > 0) losers_[0] = k > 1 ? winners[1] : 0;
  }

  const KeyRange* range_;
  std::vector<std::unique_ptr<RunReader>> readers_;
  std::vector<bool> live_;
  std::vector<size_t> losers_;
};

void ExternalSort::MergeRuns(const std::vector<std::string>& names,
                             const std::function<void(const SortedEntry&)>& emit) {
  Merger merger(*folder_, names, settings_.codec, !settings_.addedInListOrder);
  merger.Run([&emit](const SortedEntry& e) {
    emit(e);
    return true;
  });
}

// The last merge split by key range. Each worker takes the next range and merges it from
// every run, handing its records to the calling thread in chunks; the caller hands them
// on range after range. Every class of equal keys lies in one range, so the order is the
// one merge's. The chunks are made once and reused, at most `chunks` of them: a range
// other than the caller's may take the last but one, so the caller's can always go on.
class ExternalSort::RangeMerge {
 public:
  RangeMerge(const ExternalSort& sort, std::vector<KeyRange> ranges, size_t slots, size_t chunks,
             size_t chunkBytes)
      : sort_(sort),
        ranges_(std::move(ranges)),
        slots_(slots),
        unmade_(chunks),
        chunkBytes_(chunkBytes) {}

  void Run(TaskGroup& pool, const std::function<void(const SortedEntry&)>& emit) {
    // However the caller leaves, the workers stop and have ended before this merge goes.
    struct Stopper {
      RangeMerge& merge;
      TaskGroup& pool;
      ~Stopper() {
        merge.Stop();
        try {
          pool.Wait();
        } catch (...) {
          // The workers keep their failures; the caller's own is on its way out.
        }
      }
    } stopper{*this, pool};
    for (unsigned i = 0; i < pool.Threads(); ++i) pool.Submit([this] { Work(); });
    std::string chunk;
    for (size_t r = 0; r < ranges_.size(); ++r) {
      while (Take(r, chunk)) {
        for (size_t at = 0; at < chunk.size();) {
          const SortedEntry e = RecordAt(chunk.data() + at);
          at += kRecordHeader + e.key.size() + e.entry.size();
          emit(e);
        }
        GiveBack(chunk);
      }
    }
    pool.Wait();
  }

 private:
  struct Slot {
    std::deque<std::string> chunks;
    bool done = false;
  };

  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    WakeAll();
  }

  // Each side is woken only for what it waits for: the caller for its range's chunks, the
  // worker of that range for a free chunk, the others for a free chunk or a free slot.
  void WakeAll() {
    callerWakes_.notify_all();
    headWakes_.notify_all();
    workersWake_.notify_all();
  }

  // The next range for a worker, or false when there is none or the merge stopped.
  bool Claim(size_t& r) {
    std::unique_lock<std::mutex> lock(mutex_);
    workersWake_.wait(
        lock, [this] { return stop_ || next_ >= ranges_.size() || next_ < head_ + slots_.size(); });
    if (stop_ || next_ >= ranges_.size()) return false;
    r = next_++;
    return true;
  }

  // A worker: merges ranges in order while there are any, with its files open throughout.
  void Work() {
    try {
      size_t r = 0;
      if (!Claim(r)) return;
      Merger merger(*sort_.folder_, sort_.runs_, sort_.settings_.codec,
                    !sort_.settings_.addedInListOrder, &ranges_[r]);
      while (MergeOne(r, merger) && Claim(r)) merger.Restart(ranges_[r]);
    } catch (...) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
      }
      WakeAll();
    }
  }

  bool MergeOne(size_t r, Merger& merger) {
    std::string chunk;
    if (!Acquire(r, chunk)) return false;
    const bool whole = merger.Run([&](const SortedEntry& e) {
      const size_t size = kRecordHeader + e.key.size() + e.entry.size();
      if (!chunk.empty() && chunk.size() + size > chunkBytes_ && !Hand(r, chunk)) return false;
      AppendRecord(e.key, e.entry, e.position, chunk);
      return true;
    });
    if (!whole) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = SlotOf(r);
    if (chunk.empty()) {
      free_.push_back(std::move(chunk));
    } else {
      slot.chunks.push_back(std::move(chunk));
    }
    slot.done = true;
    if (r == head_) callerWakes_.notify_one();
    return true;
  }

  // A chunk to fill for range r, once one is free; false when the merge stopped.
  bool Acquire(size_t r, std::string& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stop_) return false;
      // The last chunk is left for the range the caller takes from.
      const bool head = r == head_;
      if (free_.size() + unmade_ > (head ? 0u : 1u)) break;
      (head ? headWakes_ : workersWake_).wait(lock);
    }
    if (!free_.empty()) {
      chunk = std::move(free_.back());
      free_.pop_back();
    } else {
      --unmade_;
      lock.unlock();
      chunk.reserve(chunkBytes_);
    }
    return true;
  }

  // Queues the full `chunk` for the caller and takes the next; false when the merge stopped.
  bool Hand(size_t r, std::string& chunk) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      SlotOf(r).chunks.push_back(std::move(chunk));
      if (r == head_) callerWakes_.notify_one();
    }
    chunk = std::string();
    return Acquire(r, chunk);
  }

  // The caller: the next chunk of range r, or false when the range has no more.
  bool Take(size_t r, std::string& chunk) {
    bool more = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      Slot& slot = SlotOf(r);
      callerWakes_.wait(lock, [&] { return failure_ || !slot.chunks.empty() || slot.done; });
      if (failure_) std::rethrow_exception(failure_);
      more = !slot.chunks.empty();
      if (more) {
        chunk = std::move(slot.chunks.front());
        slot.chunks.pop_front();
        return true;
      }
      slot.done = false;
      ++head_;
    }
    // A slot is free and another range is the caller's.
    workersWake_.notify_all();
    return more;
  }

  // The caller: the chunk it emitted, to fill again.
  void GiveBack(std::string& chunk) {
    chunk.clear();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(std::move(chunk));
    }
    headWakes_.notify_one();
    workersWake_.notify_one();
    chunk = std::string();
  }

  Slot& SlotOf(size_t r) { return slots_[r % slots_.size()]; }

  const ExternalSort& sort_;
  const std::vector<KeyRange> ranges_;
  std::vector<Slot> slots_;
  std::vector<std::string> free_;  // chunks emitted, to fill again
  size_t unmade_;                  // chunks not made yet
  const size_t chunkBytes_;
  std::mutex mutex_;
  std::condition_variable callerWakes_;
  std::condition_variable headWakes_;
  std::condition_variable workersWake_;
  size_t next_ = 0;  // the next range a worker takes
  size_t head_ = 0;  // the range the caller takes from
  bool stop_ = false;
  std::exception_ptr failure_;
};

namespace {

// Splits the runs' keys into ranges of about `target` bytes each, by the blocks' first keys.
std::vector<KeyRange> SplitByMarks(const std::vector<std::vector<RunBlockMark>>& runs,
                                   std::uint64_t target) {
  std::vector<const RunBlockMark*> all;
  for (const auto& marks : runs) {
    for (const RunBlockMark& mark : marks) all.push_back(&mark);
  }
  std::sort(all.begin(), all.end(),
            [](const RunBlockMark* a, const RunBlockMark* b) { return a->firstKey < b->firstKey; });
  std::vector<KeyRange> ranges(1);
  std::uint64_t bytes = 0;
  for (const RunBlockMark* mark : all) {
    // A key equal to the last cut would make an empty range.
    if (bytes >= target && mark->firstKey > ranges.back().lo) {
      ranges.back().hi = mark->firstKey;
      ranges.back().bounded = true;
      ranges.push_back({mark->firstKey, {}, false, {}});
      bytes = 0;
    }
    bytes += mark->bytes;
  }
  // Each run is read from the block before the first whose first key is in the range:
  // the records of equal keys before it may end there.
  for (KeyRange& range : ranges) {
    for (const auto& marks : runs) {
      const auto first = std::lower_bound(
          marks.begin(), marks.end(), range.lo,
          [](const RunBlockMark& m, const std::string& key) { return m.firstKey < key; });
      range.offsets.push_back(first == marks.begin() ? 0 : std::prev(first)->offset);
    }
  }
  return ranges;
}

}  // namespace

bool ExternalSort::MergeInRanges(size_t mergeBytes,
                                 const std::function<void(const SortedEntry&)>& emit) {
  const size_t k = runs_.size();
  if (k < 2 || settings_.threads == 0) return false;
  const size_t reading = k * (2 * blockBytes_ + 256);
  const size_t chunk = std::clamp(blockBytes_ / 4, kLeastChunk, kMostChunk);
  // Each worker reads every run; the chunks handed on take the rest, two per worker at least.
  const size_t free = FreeDescriptors();
  const size_t spare =
      free > settings_.reservedDescriptors ? free - settings_.reservedDescriptors : 0;
  const size_t byMemory = mergeBytes / (reading + 2 * chunk);
  const size_t workers = std::min({size_t{settings_.threads}, spare / k, byMemory, size_t{64}});
  if (workers == 0) return false;
  TaskGroup pool(static_cast<unsigned>(workers));
  if (pool.Threads() == 0) return false;
  const size_t handed = mergeBytes - pool.Threads() * reading;
  // Ranges of about the chunks' share of each worker, so that the ranges merged beside the
  // caller's mostly fit in the chunks while it takes its own.
  std::vector<KeyRange> ranges = SplitByMarks(runMarks_, handed / (2 * pool.Threads()));
  if (ranges.size() < 2) return false;
  stats_.mergeRanges = ranges.size();
  RangeMerge(*this, std::move(ranges), 2 * pool.Threads(), handed / chunk, chunk).Run(pool, emit);
  return true;
}

void ExternalSort::Finish(const std::function<void(const SortedEntry&)>& emit, size_t mergeBytes) {
  if (!folder_) {
    TaskGroup pool(items_.size() < kParallelFrom ? 0 : settings_.threads);
    SortHeld(pool);
    for (const Item& item : items_) emit(At(item).Entry());
    ReleaseHeld();
    return;
  }
  if (!items_.empty()) SpillHeld();
  ReleaseHeld();
  const size_t width = MergeWidth(mergeBytes ? mergeBytes : settings_.memoryBytes);
  // Earlier passes merge the runs a group at a time until one merge can read them all.
  while (runs_.size() > width) {
    ++stats_.mergePasses;
    std::vector<std::string> next;
    std::vector<std::uint64_t> nextBytes;
    std::vector<std::vector<RunBlockMark>> nextMarks;
    for (size_t first = 0; first < runs_.size(); first += width) {
      const size_t end = std::min(runs_.size(), first + width);
      if (end - first == 1) {
        next.push_back(runs_[first]);
        nextBytes.push_back(runBytes_[first]);
        nextMarks.push_back(std::move(runMarks_[first]));
        continue;
      }
      const std::vector<std::string> group(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                                           runs_.begin() + static_cast<std::ptrdiff_t>(end));
      RunWriter writer(*folder_, blockBytes_, settings_.codec, !settings_.addedInListOrder);
      MergeRuns(group,
                [&writer](const SortedEntry& e) { writer.Append(e.key, e.entry, e.position); });
      next.push_back(writer.Finish());
      nextBytes.push_back(writer.Written());
      nextMarks.push_back(writer.TakeMarks());
      std::uint64_t freed = 0;
      for (size_t i = first; i < end; ++i) {
        folder_->RemoveFile(runs_[i]);
        freed += runBytes_[i];
      }
      NoteDisk(writer.Written(), freed);
    }
    runs_ = std::move(next);
    runBytes_ = std::move(nextBytes);
    runMarks_ = std::move(nextMarks);
  }
  const size_t lastBytes = mergeBytes ? mergeBytes : settings_.memoryBytes;
  if (!MergeInRanges(lastBytes, emit)) MergeRuns(runs_, emit);
  runs_.clear();
  runBytes_.clear();
  runMarks_.clear();
  folder_.reset();
}

void DedupeSorted(ExternalSort& sort, const SpillSettings& settings,
                  const std::function<void(const SortedEntry&)>& kept,
                  const std::function<void(std::string_view removed, std::string_view keptEntry,
                                           std::uint64_t position)>& removed) {
  // The removed ones are sorted again by position, with half the budget; the merge of
  // the first sort has the other half.
  std::optional<ExternalSort> byPosition;
  if (removed) {
    SpillSettings half = settings;
    half.memoryBytes = std::max<size_t>(settings.memoryBytes / 2, 1);
    half.addedInListOrder = false;
    byPosition.emplace(half);
  }
  std::string lastKey;
  std::string keptEntry;
  bool any = false;
  std::string positionKey(8, '\0');
  std::string pair;
  sort.Finish(
      [&](const SortedEntry& e) {
        if (any && e.key == lastKey) {
          if (!byPosition) return;
          for (int i = 0; i < 8; ++i) {
            positionKey[static_cast<size_t>(i)] =
                static_cast<char>((e.position >> (8 * (7 - i))) & 0xFF);
          }
          // The removed entry, then the kept one, told apart by the first one's length.
          pair.clear();
          std::uint64_t n = e.entry.size();
          while (n >= 0x80) {
            pair += static_cast<char>((n & 0x7F) | 0x80);
            n >>= 7;
          }
          pair += static_cast<char>(n);
          pair.append(e.entry);
          pair.append(keptEntry);
          byPosition->Add(positionKey, pair, e.position);
          return;
        }
        any = true;
        lastKey.assign(e.key);
        keptEntry.assign(e.entry);
        kept(e);
      },
      removed ? settings.memoryBytes / 2 : 0);
  if (!byPosition) return;
  byPosition->Finish([&](const SortedEntry& e) {
    std::uint64_t n = 0;
    size_t at = 0;
    for (int shift = 0; at < e.entry.size(); shift += 7) {
      const auto b = static_cast<unsigned char>(e.entry[at++]);
      n |= std::uint64_t{b & 0x7Fu} << shift;
      if (b < 0x80) break;
    }
    removed(e.entry.substr(at, n), e.entry.substr(at + n), e.position);
  });
}

}  // namespace tolvarix
