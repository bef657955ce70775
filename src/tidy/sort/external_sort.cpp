#include "tidy/sort/external_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  const char* p = arena_.data() + item.offset;
  const std::uint32_t keySize = GetU32(p + 8);
  const std::uint32_t entrySize = GetU32(p + 12);
  return {std::string_view(p + kRecordHeader, keySize),
          std::string_view(p + kRecordHeader + keySize, entrySize), GetU64(p)};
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
  char header[kRecordHeader];
  PutU64(position, header);
  PutU32(static_cast<std::uint32_t>(key.size()), header + 8);
  PutU32(static_cast<std::uint32_t>(entry.size()), header + 12);
  arena_.append(header, kRecordHeader);
  arena_.append(key);
  arena_.append(entry);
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
  for (size_t first = 0; first < n; first += window * perBlock) {
    const size_t count = std::min(window, (n - first + perBlock - 1) / perBlock);
    pool.ForEach(count, [&](size_t b) {
      const size_t begin = first + b * perBlock;
      const size_t end = std::min(n, begin + perBlock);
      for (size_t i = begin; i < end; ++i) {
        const Record r = At(items_[i]);
        blocks_[b].Append(r.key, r.entry, r.position);
      }
      blocks_[b].Seal(sealed_[b]);
    });
    for (size_t b = 0; b < count; ++b) writer.WriteSealed(sealed_[b]);
  }
  runs_.push_back(writer.Finish());
  runBytes_.push_back(writer.Written());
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
class ExternalSort::Merger {
 public:
  Merger(const SpillFolder& folder, const std::vector<std::string>& names, RunCodec codec,
         bool positions) {
    readers_.reserve(names.size());
    for (const std::string& name : names) {
      readers_.push_back(std::make_unique<RunReader>(folder, name, codec, positions));
      live_.push_back(readers_.back()->Next());
    }
    Build();
  }

  template <class Emit>
  void Run(const Emit& emit) {
    const size_t k = readers_.size();
    while (k > 0 && live_[losers_[0]]) {
      size_t winner = losers_[0];
      emit(readers_[winner]->Current());
      live_[winner] = readers_[winner]->Next();
      for (size_t node = (winner + k) / 2; node > 0; node /= 2) {
        if (Less(losers_[node], winner)) std::swap(losers_[node], winner);
      }
      losers_[0] = winner;
    }
  }

 private:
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

  std::vector<std::unique_ptr<RunReader>> readers_;
  std::vector<bool> live_;
  std::vector<size_t> losers_;
};

void ExternalSort::MergeRuns(const std::vector<std::string>& names, size_t /*blockBytes*/,
                             const std::function<void(const SortedEntry&)>& emit) {
  Merger merger(*folder_, names, settings_.codec, !settings_.addedInListOrder);
  merger.Run(emit);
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
    for (size_t first = 0; first < runs_.size(); first += width) {
      const size_t end = std::min(runs_.size(), first + width);
      if (end - first == 1) {
        next.push_back(runs_[first]);
        nextBytes.push_back(runBytes_[first]);
        continue;
      }
      const std::vector<std::string> group(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                                           runs_.begin() + static_cast<std::ptrdiff_t>(end));
      RunWriter writer(*folder_, blockBytes_, settings_.codec, !settings_.addedInListOrder);
      MergeRuns(group, blockBytes_,
                [&writer](const SortedEntry& e) { writer.Append(e.key, e.entry, e.position); });
      next.push_back(writer.Finish());
      nextBytes.push_back(writer.Written());
      std::uint64_t freed = 0;
      for (size_t i = first; i < end; ++i) {
        folder_->RemoveFile(runs_[i]);
        freed += runBytes_[i];
      }
      NoteDisk(writer.Written(), freed);
    }
    runs_ = std::move(next);
    runBytes_ = std::move(nextBytes);
  }
  MergeRuns(runs_, blockBytes_, emit);
  runs_.clear();
  runBytes_.clear();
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
