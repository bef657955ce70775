#include "tidy/ops/spilled_exclude.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/compare_no_case.h"
#include "common/platform/files.h"
#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/frame/removed_file.h"
#include "tidy/mail/mailbox_form.h"
#include "tidy/ops/batch_keys.h"
#include "tidy/ops/exclusion_index.h"
#include "tidy/ops/spilled_sort.h"
#include "tidy/sort/external_sort.h"
#include "tidy/sort/hash_buckets.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {
namespace {

// The least memory the exclusion beyond memory works in, whatever the budget asked.
constexpr size_t kLeastBudget = size_t{64} << 10;
// Bytes of keys and table per byte of the address files, about: the buckets are counted
// from it, and a bucket that still does not fit is shared out again.
constexpr size_t kBucketFactor = 4;
constexpr unsigned kDeepestLevel = 6;
constexpr size_t kSplitInto = 8;
constexpr size_t kCopyBuffer = size_t{1} << 20;

// Every list position, a few bits each: 0 kept, else 1 + the address file that holds it.
class PositionMarks {
 public:
  PositionMarks(size_t positions, size_t files)
      : bits_(files <= 1 ? 1 : std::bit_ceil(static_cast<unsigned>(std::bit_width(files)))),
        words_((positions * bits_ + 63) / 64) {}
  // Marks `position` as held by the address file `file`; each position is marked once at
  // most, from any thread. With one bit a position, every file marks 1.
  void Set(std::uint64_t position, std::uint32_t file) {
    const std::uint64_t mark = bits_ == 1 ? 1 : std::uint64_t{file} + 1;
    const std::uint64_t bit = position * bits_;
    std::atomic_ref<std::uint64_t>(words_[bit / 64])
        .fetch_or(mark << (bit % 64), std::memory_order_relaxed);
  }
  RemovalMark Get(std::uint64_t position) const {
    const std::uint64_t bit = position * bits_;
    const std::uint64_t mask = bits_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits_) - 1;
    return static_cast<RemovalMark>((words_[bit / 64] >> (bit % 64)) & mask);
  }
  size_t Bytes() const { return words_.size() * sizeof(std::uint64_t); }

 private:
  unsigned bits_;
  std::vector<std::uint64_t> words_;
};

// The key two entries share exactly when they are equal under the comparison: their
// folded code points (compare_no_case.h), an ASCII one as its lowered bytes and any other
// as three bytes, the first of them above 0x7F. Unlike a collator's key it is as short as
// the entry, quick to make, and made for entries of any length.
void AppendFoldedKey(std::string_view text, const CodePage& page, std::u32string& folded,
                     std::string& out) {
  if (IsAscii(text)) {
    for (const char c : text) out += LowerByte(c);
    return;
  }
  folded.clear();
  AppendFoldedCodePoints(text, page, folded);
  for (const char32_t c : folded) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    out += static_cast<char>(0x80 | ((c >> 14) & 0x7F));
    out += static_cast<char>((c >> 7) & 0x7F);
    out += static_cast<char>(c & 0x7F);
  }
}

// The folded keys of a batch's entries (of their mailbox forms when the run matches by
// mailbox), made a block at a time on the worker threads.
class FoldedKeys {
 public:
  FoldedKeys(const CodePage& page, bool byMailbox, TaskGroup& pool) : page_(page), pool_(pool) {
    if (byMailbox) form_.emplace(page);
  }

  // Hands each of `entries` to `add` with its key, in order.
  template <class Add>
  void Key(std::span<const AddressList::Entry> entries, const Add& add) {
    const auto keyOf = [&](size_t i, KeyScratch& scratch, std::string& keys) {
      const std::string_view entry = entries[i].View();
      AppendFoldedKey(form_ ? form_->Of(entry, scratch.text) : entry, page_, scratch.folded, keys);
    };
    blocks_.Key(pool_, entries.size(), keyOf, add);
  }

 private:
  const CodePage& page_;
  TaskGroup& pool_;
  std::optional<MailboxForm> form_;
  KeyBlocks blocks_;
};

// One bucket's exclusion keys: an open-addressed table over their bytes, at most half full.
class KeyTable {
 public:
  // False when `key` was in the table already (its first file stays).
  bool Insert(std::string_view key, std::uint32_t file) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const std::uint64_t hash = HashOf(key);
    Slot& slot = slots_[Find(key, hash)];
    if (slot.length != kEmpty) return false;
    slot = {hash, arena_.size(), static_cast<std::uint32_t>(key.size()), file};
    arena_.append(key);
    ++count_;
    return true;
  }
  // The first file that holds `key`, or nothing.
  std::optional<std::uint32_t> FileOf(std::string_view key) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[Find(key, HashOf(key))];
    if (slot.length == kEmpty) return std::nullopt;
    return slot.file;
  }
  bool Empty() const { return count_ == 0; }
  // What the table holds, about, when it gets one more key of `bytes`.
  size_t BytesWith(size_t bytes) const {
    return arena_.size() + bytes + std::max<size_t>(slots_.size(), 2 * (count_ + 1)) * sizeof(Slot);
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = kEmpty;
    std::uint32_t file = 0;
  };
  static std::uint64_t HashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  size_t Find(std::string_view key, std::uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.length == kEmpty) return at;
      if (slot.hash == hash && std::string_view(arena_).substr(slot.offset, slot.length) == key) {
        return at;
      }
    }
  }
  void Grow() {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.length == kEmpty) continue;
      size_t at = slot.hash & mask;
      while (slots_[at].length != kEmpty) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::string arena_;
  size_t count_ = 0;
};

// The two run files of one bucket: the exclusion keys (each with its file's number) and
// the list's keys (each with its position).
struct BucketFiles {
  std::string exclusions;
  std::string list;
};

// Matches bucket by bucket, several at once, marking each list position whose key an
// address file holds. A bucket whose keys do not fit its share is shared out again.
class BucketMatch {
 public:
  BucketMatch(SpillFolder& folder, size_t tableBytes, size_t blockBytes, PositionMarks& marks)
      : folder_(folder), tableBytes_(tableBytes), blockBytes_(blockBytes), marks_(marks) {}

  // On any thread, one bucket at a time on each.
  void Match(const BucketFiles& files, unsigned level) {
    KeyTable table;
    if (!Load(files.exclusions, level, table)) {
      table = {};
      return Split(files, level);
    }
    if (!table.Empty()) {
      RunReader list(folder_, files.list, kDefaultRunCodec);
      while (list.Next()) {
        const SortedEntry e = list.Current();
        if (const std::optional<std::uint32_t> file = table.FileOf(e.key)) {
          marks_.Set(e.position, *file);
        }
      }
    }
    Remove(files.exclusions);
    Remove(files.list);
  }

 private:
  // False when the bucket's distinct keys do not fit and it can be shared out again.
  bool Load(const std::string& name, unsigned level, KeyTable& table) {
    RunReader exclusions(folder_, name, kDefaultRunCodec);
    while (exclusions.Next()) {
      const SortedEntry e = exclusions.Current();
      if (level < kDeepestLevel && table.BytesWith(e.key.size()) > tableBytes_) return false;
      // The files were shared out in their order, so the first seen is the first file.
      table.Insert(e.key, static_cast<std::uint32_t>(e.position));
    }
    return true;
  }

  void Split(const BucketFiles& files, unsigned level) {
    const std::vector<std::string> exclusions = Reshare(files.exclusions, level + 1);
    const std::vector<std::string> list = Reshare(files.list, level + 1);
    for (size_t k = 0; k < exclusions.size(); ++k) Match({exclusions[k], list[k]}, level + 1);
  }

  std::vector<std::string> Reshare(const std::string& name, unsigned level) {
    std::optional<HashBuckets> buckets;
    {
      const std::lock_guard<std::mutex> lock(folderLock_);
      buckets.emplace(folder_, kSplitInto, level, blockBytes_, kDefaultRunCodec);
    }
    {
      RunReader reader(folder_, name, kDefaultRunCodec);
      while (reader.Next()) {
        const SortedEntry e = reader.Current();
        buckets->Add(e.key, e.entry, e.position);
      }
    }
    Remove(name);
    return buckets->Finish();
  }

  void Remove(const std::string& name) {
    const std::lock_guard<std::mutex> lock(folderLock_);
    folder_.RemoveFile(name);
  }

  SpillFolder& folder_;
  size_t tableBytes_;
  size_t blockBytes_;
  PositionMarks& marks_;
  std::mutex folderLock_;  // the folder names and lists its files one at a time
};

// A source that cannot be read twice, as its entries were cut: a line each after LF, and
// after a UTF-8 signature where the reading skips one, so that it is read the same again.
class SourceCopy {
 public:
  SourceCopy(SpillFolder& folder, bool utf8) : folder_(folder), fd_(folder.CreateFile(name_)) {
    if (utf8) buffer_ = "\xEF\xBB\xBF";
  }
  ~SourceCopy() {
    if (fd_ >= 0) platform::CloseDescriptor(fd_);
  }
  SourceCopy(const SourceCopy&) = delete;
  SourceCopy& operator=(const SourceCopy&) = delete;

  void Add(std::span<const AddressList::Entry> entries) {
    for (const AddressList::Entry& e : entries) {
      buffer_.append(e.View());
      buffer_ += '\n';
      if (buffer_.size() >= kCopyBuffer) Flush();
    }
  }
  // Its path, for the second reading.
  std::string Finish() {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (platform::CloseDescriptor(fd) != 0 && errno != EINTR)
      throw SpillError(folder_.FilePath(name_), errno);
    return folder_.FilePath(name_);
  }

 private:
  void Flush() {
    std::string_view left = buffer_;
    while (!left.empty()) {
      const std::ptrdiff_t put = platform::WriteSome(fd_, left.data(), left.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw SpillError(folder_.FilePath(name_), put < 0 ? errno : ENOSPC);
      left.remove_prefix(static_cast<size_t>(put));
    }
    buffer_.clear();
  }

  SpillFolder& folder_;
  std::string name_;
  int fd_;
  std::string buffer_;
};

// Whether `source` can be opened a second time and read the same: a regular file.
bool ReadableTwice(const std::string& source, const FrameInputs& inputs) {
  if (source == "-" && inputs.readRules.dashIsStandardInput) return false;
  platform::FileStatus st;
  return !platform::StatusOf(source, st) || st.IsRegular();
}

// The first reading of the sources: each entry's key to its bucket, with its position;
// which sources were read, and a copy of each that cannot be read twice.
class FirstReading final : public BatchSink {
 public:
  FirstReading(const OperationFrame& frame, HashBuckets& buckets, FoldedKeys& keys,
               SpillFolder& folder)
      : inputs_(frame.Inputs()),
        utf8_(frame.Context().locale.Page().IsUtf8()),
        buckets_(buckets),
        keys_(keys),
        folder_(folder),
        lines_(inputs_.sourceLines.size()) {}

  void BeginSource(size_t source) override {
    lines_[source] = inputs_.sourceLines[source];
    if (!ReadableTwice(lines_[source], inputs_)) copy_.emplace(folder_, utf8_);
  }
  void Batch(const SourceBatch& batch) override {
    keys_.Key(batch.entries,
              [&](size_t i, std::string_view key) { buckets_.Add(key, {}, batch.first + i); });
    if (copy_) copy_->Add(batch.entries);
  }
  void EndSource(size_t source) override {
    if (!copy_) return;
    lines_[source] = copy_->Finish();
    copy_.reset();
  }
  // The sources to read the second time: those read, as they were or as copied; blank
  // for those that could not be read.
  std::vector<std::string>& Lines() { return lines_; }

 private:
  const FrameInputs& inputs_;
  bool utf8_;
  HashBuckets& buckets_;
  FoldedKeys& keys_;
  SpillFolder& folder_;
  std::vector<std::string> lines_;
  std::optional<SourceCopy> copy_;
};

// An address file read as a source: what cannot be read is named as an exclusion file.
class ExclusionReadHost final : public FrameHost {
 public:
  explicit ExclusionReadHost(FrameHost& host) : host_(host) {}
  void ShowInfo(std::string_view text) override { host_.ShowInfo(text); }
  void ShowFailure(std::string_view text) override { host_.ShowFailure(text); }
  void Yield(const Progress& where) override { host_.Yield(where); }
  void ShowProgress(const Progress& where) override { host_.ShowProgress(where); }
  void SourceSkipped(std::string_view path, ReadFailure why) override {
    host_.ExclusionFileUnread(path, why);
  }
  void ListCutAtNul(std::string_view path, size_t line) override { host_.ListCutAtNul(path, line); }

 private:
  FrameHost& host_;
};

// The second reading: its notes of each source were given in the first.
class SecondReadHost final : public FrameHost {
 public:
  explicit SecondReadHost(FrameHost& host) : host_(host) {}
  void ShowInfo(std::string_view text) override { host_.ShowInfo(text); }
  void ShowFailure(std::string_view text) override { host_.ShowFailure(text); }
  void Yield(const Progress& where) override { host_.Yield(where); }
  void ShowProgress(const Progress& where) override { host_.ShowProgress(where); }
  void SourceSkipped(std::string_view path, ReadFailure why) override {
    host_.SourceSkipped(path, why);
  }
  void SourceFailedAt(std::string_view path, size_t line, int error) override {
    host_.SourceFailedAt(path, line, error);
  }
  void OutputFailed(std::string_view path, std::string_view reason) override {
    host_.OutputFailed(path, reason);
  }
  size_t FailuresListed() const override { return host_.FailuresListed(); }

 private:
  FrameHost& host_;
};

// The sources were not the same the second time they were read.
class SourcesChanged : public std::runtime_error {
 public:
  SourcesChanged()
      : std::runtime_error(
            "the sources changed between their two readings (an exclusion beyond memory "
            "reads them twice)") {}
};

// The filter of the second reading: the marks of the buckets by position, then the
// hashed lists and domain rules, which are held in memory.
class MarkedExcludeRule final : public StreamRule {
 public:
  MarkedExcludeRule(const PositionMarks& marks, ExclusionIndex& others,
                    std::span<const std::string> files, FrameHost& host, RemovedFile& removed,
                    size_t expected)
      : marks_(marks),
        others_(others),
        files_(files),
        host_(host),
        removed_(removed),
        expected_(expected) {}

  bool Prepares() const override { return true; }
  void Prepare(std::span<const SourcePart> parts) override {
    others_.Prepare(parts);
    starts_.clear();
    for (const SourcePart& part : parts) {
      starts_.emplace_back(part.entries.data(), next_);
      next_ += part.entries.size();
    }
  }
  void Mark(std::span<const AddressList::Entry> entries, RemovalMark* marked) override {
    if (entries.empty()) return;
    const auto at = std::find_if(starts_.begin(), starts_.end(),
                                 [&](const auto& s) { return s.first == entries.data(); });
    const size_t first = at->second;
    const auto ofFiles = static_cast<RemovalMark>(files_.size());
    if (!others_.Empty()) {
      others_.Mark(entries, marked);
      for (size_t i = 0; i < entries.size(); ++i) {
        if (marked[i] != 0) marked[i] += ofFiles;
      }
    }
    // An address file's match comes before a rule's, as in memory.
    for (size_t i = 0; i < entries.size(); ++i) {
      const RemovalMark m = marks_.Get(first + i);
      if (m != 0) marked[i] = m;
    }
  }
  void Dropped(std::span<const AddressList::Entry> entries, const RemovalMark* marks) override {
    const auto ofFiles = static_cast<RemovalMark>(files_.size());
    ForEachDropped(entries, marks, [&](std::string_view entry, RemovalMark mark) {
      if (mark <= ofFiles) return removed_.Removed(entry, kRemovedExcluded, files_[mark - 1]);
      const auto [reason, detail] = others_.Why(mark - ofFiles);
      removed_.Removed(entry, reason, detail);
    });
  }
  void SourceDropped() override { dropped_ = true; }
  void AfterReading(const StreamCounts& counts) override {
    if (dropped_ || counts.input != expected_ || next_ != expected_) throw SourcesChanged();
    YieldOverPositions(host_, "excluding", counts.input, false);
    removed_.Prepare();
  }

 private:
  const PositionMarks& marks_;
  ExclusionIndex& others_;
  std::span<const std::string> files_;
  FrameHost& host_;
  RemovedFile& removed_;
  size_t expected_;
  // Where each part of the chunk being marked begins in the list.
  std::vector<std::pair<const AddressList::Entry*, size_t>> starts_;
  size_t next_ = 0;
  bool dropped_ = false;
};

std::uint64_t FileBytes(std::span<const std::string> files) {
  std::uint64_t bytes = 0;
  for (const std::string& file : files) {
    platform::FileStatus st;
    if (platform::StatusOf(file, st) && st.IsRegular()) {
      bytes += st.size;
    }
  }
  return bytes;
}

// What the exclusion beyond memory works with, for one run.
struct SpillWork {
  SpillWork(OperationFrame& frame, const ExclusionRules& rules)
      : budget(std::max(frame.Inputs().memoryBudget, kLeastBudget)),
        files(rules.addressFiles),
        folder(TemporaryDirectory(frame.Inputs().temporaryDirectory),
               frame.Context().temporaries ? *frame.Context().temporaries : unlisted),
        pool(AvailableCores() - 1),
        keys(frame.Context().locale.Page(), frame.Inputs().matchMailbox, pool),
        // Each worker matches a bucket at a time in its share of half the budget.
        buckets(HashBuckets::CountFor(FileBytes(files) * kBucketFactor,
                                      budget / 2 / (pool.Threads() + 1))),
        // The buckets' blocks take a quarter of the budget at most while they are written.
        blockBytes(std::clamp<size_t>(budget / 8 / buckets, 4 << 10, 1 << 20)) {}

  size_t budget;
  std::span<const std::string> files;
  TemporaryFiles unlisted;  // where no one removes temporaries on a signal
  SpillFolder folder;
  TaskGroup pool;
  FoldedKeys keys;
  size_t buckets;
  size_t blockBytes;
};

// The end of a reading that did not read everything; false when it ends the run.
bool ReadingEnded(OperationFrame& frame, StreamEnd end, std::string failure) {
  if (end == StreamEnd::kRead) return true;
  if (end == StreamEnd::kStopped) {
    frame.Result().outcome = Outcome::kReadFailed;
    return false;
  }
  if (failure.empty()) failure = "a source could not be read";
  StreamFailed(frame, end, failure);
  return false;
}

// Shares the address files' keys out, each with its file's number; their entries, or
// nothing when one ended the run.
std::optional<size_t> ShareOutExclusions(OperationFrame& frame, SpillWork& work,
                                         std::vector<std::string>& names) {
  HashBuckets buckets(work.folder, work.buckets, 0, work.blockBytes, kDefaultRunCodec);
  ExclusionReadHost host(frame.Host());
  const StreamReading how = ReadingOf(frame);
  size_t count = 0;
  for (size_t f = 0; f < work.files.size(); ++f) {
    size_t n = 0;
    std::string failure;
    const StreamEnd end = StreamSources(
        work.files.subspan(f, 1), frame.Context().locale.Page(), host,
        [&](const SourceBatch& batch) {
          work.keys.Key(batch.entries,
                        [&](size_t, std::string_view key) { buckets.Add(key, {}, f); });
        },
        how, n, &failure);
    if (!ReadingEnded(frame, end, failure)) return std::nullopt;
    count += n;
  }
  names = buckets.Finish();
  return count;
}

// Matches the buckets a worker's share of the budget each, a round of them at a time.
void MatchBuckets(SpillWork& work, const std::vector<std::string>& exclusions,
                  const std::vector<std::string>& list, PositionMarks& marks, FrameHost& host) {
  const size_t workers = work.pool.Threads() + 1;
  const size_t left = work.budget - std::min(work.budget, marks.Bytes());
  const size_t tableBytes = std::max(left / 2, work.budget / 4) / workers;
  BucketMatch match(work.folder, tableBytes, work.blockBytes, marks);
  for (size_t done = 0; done < list.size(); done += workers) {
    host.ShowProgress({"matching", done, list.size()});
    const size_t round = std::min(workers, list.size() - done);
    work.pool.ForEach(round, [&](size_t k) {
      match.Match({exclusions[done + k], list[done + k]}, 0);
    });
  }
}

void ExcludeSpilled(OperationFrame& frame, const ExclusionRules& rules) {
  SpillWork work(frame, rules);
  std::vector<std::string> exclusionNames;
  const std::optional<size_t> exclusions = ShareOutExclusions(frame, work, exclusionNames);
  if (!exclusions) return;
  // The hashed lists and the domain rules stay in memory, as they are without a spill.
  ExclusionRules others = rules;
  others.addressFiles.clear();
  ExclusionIndex index(frame);
  if (!index.Read(frame, others)) return;
  frame.Result().exclusionCount = *exclusions + index.Count();
  index.Build(false);

  HashBuckets listBuckets(work.folder, work.buckets, 0, work.blockBytes, kDefaultRunCodec);
  FirstReading first(frame, listBuckets, work.keys, work.folder);
  size_t n = 0;
  std::string failure;
  const StreamEnd end = StreamSources(frame.Inputs().sourceLines, frame.Context().locale.Page(),
                                      frame.Host(), first, ReadingOf(frame), n, &failure);
  if (!ReadingEnded(frame, end, failure)) return;
  const std::vector<std::string> listNames = listBuckets.Finish();

  FrameInputs again = frame.Inputs();
  again.sourceLines = std::move(first.Lines());
  SecondReadHost host(frame.Host());
  OperationFrame second(again, frame.Texts(), host);
  RemovedFile removed(second);
  PositionMarks marks(n, removed.Sink() ? work.files.size() : 1);
  MatchBuckets(work, exclusionNames, listNames, marks, frame.Host());
  MarkedExcludeRule rule(marks, index, work.files, frame.Host(), removed, n);
  StreamPlan plan;
  plan.kind = *exclusions == 0 && index.Empty() ? StreamKind::kCopy : StreamKind::kFilter;
  plan.lineEnd = again.lineEnd;
  plan.rule = &rule;
  if (removed.Sink()) plan.removed = &removed;
  removed.Finish(StreamToOutput(second, plan));
  const size_t exclusionCount = frame.Result().exclusionCount;
  frame.Result() = second.Result();
  frame.Result().exclusionCount = exclusionCount;
}

}  // namespace

bool ExclusionSpills(const FrameInputs& inputs, const ExclusionRules& rules) {
  if (inputs.memoryBudget == 0 || rules.addressFiles.empty()) return false;
  std::uint64_t bytes = 0;
  for (const std::string& file : rules.addressFiles) {
    platform::FileStatus st;
    if (file == "-" || !platform::StatusOf(file, st) || !st.IsRegular()) return false;
    bytes += st.size;
  }
  return bytes * kInMemoryExclusionFactor > inputs.memoryBudget;
}

void ExcludeBeyondMemory(OperationFrame& frame, const ExclusionRules& rules) {
  try {
    ExcludeSpilled(frame, rules);
  } catch (const SpillError& e) {
    // Its folder and files are gone with it; so is the output's temporary file.
    EndWithSpillError(frame, e);
  } catch (const SourcesChanged& e) {
    StreamFailed(frame, StreamEnd::kFailed, e.what());
  }
}

}  // namespace tolvarix
