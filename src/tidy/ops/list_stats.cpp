#include "tidy/ops/list_stats.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "common/compare_no_case.h"
#include "common/platform/files.h"
#include "common/platform/unicode_text.h"
#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/mail/mailbox_forms_in_place.h"
#include "tidy/ops/sharded_count_table.h"
#include "tidy/ops/spilled_sort.h"
#include "tidy/sort/external_sort.h"
#include "tidy/sort/hash_buckets.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {
namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

// The hash of a text's folded code points: the same for every spelling of one class.
std::uint64_t FoldedHash(std::string_view text, const CodePage& page, std::u32string& folded,
                         std::uint64_t h) {
  if (IsAscii(text)) {
    for (char c : text) h = Mix(h, static_cast<unsigned char>(LowerByte(c)));
  } else {
    folded.clear();
    AppendFoldedCodePoints(text, page, folded);
    for (char32_t c : folded) h = Mix(h, c);
  }
  return h ^ (h >> 33);
}

constexpr std::uint64_t kEntrySeed = 0x243F6A8885A308D3ull;
constexpr std::uint64_t kDomainSeed = 0x13198A2E03707344ull;

// Equal under the comparison: equal folded code points.
bool SameFolded(std::string_view a, std::string_view b, const CodePage& page) {
  if (a == b) return true;
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
      if (LowerByte(a[k]) != LowerByte(b[k])) return false;
    }
    return true;
  }
  thread_local std::u32string fa, fb;
  fa.clear();
  fb.clear();
  AppendFoldedCodePoints(a, page, fa);
  AppendFoldedCodePoints(b, page, fb);
  return fa == fb;
}

// Where a local part written as a quoted string ends, so that an "@" inside the quotes
// is not taken for the domain's; 0 for any other entry.
size_t QuotedLocalEnd(std::string_view entry) {
  if (entry.empty() || entry.front() != '"') return 0;
  for (size_t i = 1; i < entry.size(); ++i) {
    if (entry[i] == '\\') {
      ++i;
    } else if (entry[i] == '"') {
      return i + 1;
    }
  }
  return 0;
}

// Where an entry's "@" is: the first one after a quoted local part, or by mailbox (the
// mailbox form's domain) the last one. npos without one.
size_t DomainAt(std::string_view entry, bool lastAt) {
  return lastAt ? entry.rfind('@') : entry.find('@', QuotedLocalEnd(entry));
}

bool SeveralAt(std::string_view entry) {
  const size_t at = entry.find('@', QuotedLocalEnd(entry));
  return at != std::string_view::npos && entry.find('@', at + 1) != std::string_view::npos;
}

// A code page's bytes, every character lowered; bytes not valid in the page stay as they are.
std::string Lowered(std::string_view text, const CodePage& page) {
  std::string out;
  if (IsAscii(text)) {
    for (char c : text) out += LowerByte(c);
    return out;
  }
  std::string utf8;
  for (char32_t c : page.Decode(text)) {
    if (CodePage::IsEscape(c)) {
      out += static_cast<char>(c - CodePage::kEscapeBase);
      continue;
    }
    utf8.clear();
    AppendUtf8(LowerCase(c), utf8);
    out += page.IsUtf8() ? utf8 : page.FromUtf8(utf8);
  }
  return out;
}

// Classes of entries: equal under the comparison, spelt apart when the bytes differ.
struct EntrySame {
  std::span<const AddressList::Entry> entries;
  const CodePage& page;
  bool operator()(size_t a, size_t b) const {
    return SameFolded(entries[a].View(), entries[b].View(), page);
  }
  bool Spelling(size_t a, size_t b) const { return entries[a].View() != entries[b].View(); }
};

// Classes of domains. `at` holds where each entry's domain starts, from `base` on, when
// known; else it is looked for.
struct DomainSame {
  std::span<const AddressList::Entry> entries;
  const CodePage& page;
  bool lastAt;
  const std::uint32_t* at = nullptr;
  size_t base = 0;
  std::string_view Of(size_t i) const {
    const std::string_view e = entries[i].View();
    return e.substr(at ? at[i - base] : DomainAt(e, lastAt) + 1);
  }
  bool operator()(size_t a, size_t b) const { return SameFolded(Of(a), Of(b), page); }
  bool Spelling(size_t, size_t) const { return false; }
};

// The counts of one run, block by block on the workers, then merged.
class StatsCounter {
 public:
  static constexpr size_t kBlock = kYieldInterval * 8;

  // `check` judges the entries while they are counted; null when they are judged apart
  // (by mailbox they are counted as their forms, and judged as read before).
  StatsCounter(std::span<const AddressList::Entry> entries, const CodePage& page, bool lastAt,
               const AddressCheck* check)
      : entries_(entries),
        page_(page),
        lastAt_(lastAt),
        check_(check),
        classes_(Blocks()),
        domains_(Blocks()) {}

  size_t Blocks() const { return (entries_.size() + kBlock - 1) / kBlock; }

  // On a worker: the entries [begin, end) of one block. A few domains hold most of the
  // entries, so a block's domains are counted before they go to the shards.
  void CountBlock(size_t begin, size_t end) {
    const size_t block = begin / kBlock;
    // One table per thread, emptied as it is harvested, so no block pays for a fresh one.
    thread_local ClassTable blockDomains(kBlock);
    thread_local std::vector<std::uint8_t> domainShards;
    thread_local std::vector<std::uint32_t> domainAt;  // where each entry's domain starts
    domainShards.resize(kBlock);
    domainAt.resize(kBlock);
    const DomainSame sameInBlock{entries_, page_, lastAt_, domainAt.data(), begin};
    std::u32string folded;
    size_t blank = 0, withoutAt = 0, severalAt = 0;
    ReasonCounts reasons{};
    for (size_t i = begin; i < end; ++i) {
      const std::string_view e = entries_[i].View();
      const auto item = static_cast<std::uint32_t>(i);
      if (check_) ++reasons[static_cast<size_t>(check_->Judge(e).reason)];
      classes_.Add(block, FoldedHash(e, page_, folded, kEntrySeed), item);
      blank += IsBlank(e);
      severalAt += SeveralAt(e);
      const size_t at = DomainAt(e, lastAt_);
      if (at == std::string_view::npos) {
        ++withoutAt;
        continue;
      }
      const std::uint64_t h = FoldedHash(e.substr(at + 1), page_, folded, kDomainSeed);
      domainAt[i - begin] = static_cast<std::uint32_t>(at + 1);
      blockDomains.Insert({static_cast<std::uint32_t>(h), item, 1, false}, sameInBlock);
      // The shard comes from the top bits, which the slot does not keep.
      domainShards[i - begin] = static_cast<std::uint8_t>(ShardedCountTable::ShardOf(h));
    }
    for (CountedClass& slot : blockDomains.Slots()) {
      if (slot.count == 0) continue;
      domains_.AddCounted(block, domainShards[slot.first - begin], slot);
      slot = CountedClass{};
    }
    blank_ += blank;
    withoutAt_ += withoutAt;
    severalAt_ += severalAt;
    AddReasons(reasons);
  }

  // On a worker: the verdicts of `check` for the entries [begin, end).
  void JudgeBlock(const AddressCheck& check, size_t begin, size_t end) {
    ReasonCounts reasons{};
    for (size_t i = begin; i < end; ++i) {
      ++reasons[static_cast<size_t>(check.Judge(entries_[i].View()).reason)];
    }
    AddReasons(reasons);
  }

  void MergeInto(ListStats& stats, TaskGroup& pool) {
    stats.blank = blank_;
    stats.withoutAt = withoutAt_;
    stats.severalAt = severalAt_;
    for (size_t r = 0; r < kCheckReasons; ++r) stats.byReason[r] = reasons_[r];
    // The shards of both tables at once, so that the few large domain shards run beside
    // the many entry shards.
    constexpr size_t kShards = ShardedCountTable::kShards;
    std::array<std::vector<CountedClass>, kShards> classes, domains;
    const EntrySame entrySame{entries_, page_};
    const DomainSame domainSame{entries_, page_, lastAt_};
    pool.ForEach(2 * kShards, [&](size_t job) {
      const size_t shard = job / 2;
      if (job % 2 == 0) {
        classes[shard] = classes_.MergeShard(shard, entrySame);
      } else {
        domains[shard] = domains_.MergeShard(shard, domainSame);
      }
    });
    for (const std::vector<CountedClass>& shard : classes) {
      stats.distinct += shard.size();
      for (const CountedClass& c : shard) {
        if (!c.variant) continue;
        ++stats.caseGroups;
        stats.caseEntries += c.count;
      }
    }
    for (const std::vector<CountedClass>& shard : domains) {
      for (const CountedClass& c : shard) {
        stats.domains.push_back({Lowered(domainSame.Of(c.first), page_), c.count, {}});
      }
    }
  }

 private:
  using ReasonCounts = std::array<size_t, kCheckReasons>;

  void AddReasons(const ReasonCounts& block) {
    for (size_t r = 0; r < kCheckReasons; ++r) {
      if (block[r] != 0) reasons_[r].fetch_add(block[r], std::memory_order_relaxed);
    }
  }

  std::span<const AddressList::Entry> entries_;
  const CodePage& page_;
  bool lastAt_;
  const AddressCheck* check_;
  ShardedCountTable classes_;
  ShardedCountTable domains_;
  std::atomic<size_t> blank_{0}, withoutAt_{0}, severalAt_{0};
  std::array<std::atomic<size_t>, kCheckReasons> reasons_{};
};

// By mailbox: each domain's A-label beside it, when UTS 46 gives one that differs.
void AddALabels(std::vector<DomainCount>& domains, const CodePage& page) {
  const Uts46 idna(false);
  std::u32string points;
  std::u16string units, ascii;
  for (DomainCount& d : domains) {
    if (IsAscii(d.domain) && d.domain.find("xn--") == std::string::npos) continue;
    const std::string utf8 = page.IsUtf8() ? d.domain : page.ToUtf8(d.domain);
    points.clear();
    units.clear();
    DecodeUtf8(utf8, points);
    for (char32_t c : points) AppendUtf16(c, units);
    if (!idna.NameToAscii(units, ascii).Ok()) continue;
    points.clear();
    DecodeUtf16(ascii, points);
    std::string aLabel;
    for (char32_t c : points) AppendUtf8(c, aLabel);
    if (aLabel != utf8) d.aLabel = std::move(aLabel);
  }
}

// Beyond the memory budget the list is not held: each entry is judged and counted as it
// is read, and the classes of entries and of domains are counted bucket by bucket from
// disk, every member of a class in one bucket by its hash, the members in list order.
class SpilledStats {
 public:
  SpilledStats(const SystemLocale& locale, bool byMailbox, SpillFolder& folder, size_t buckets,
               size_t blockBytes)
      : page_(locale.Page()),
        byMailbox_(byMailbox),
        check_(page_),
        pool_(AvailableCores() - 1),
        folder_(folder),
        entries_(folder, buckets, 0, blockBytes, kDefaultRunCodec),
        domains_(folder, buckets, 0, blockBytes, kDefaultRunCodec) {
    if (byMailbox) form_.emplace(page_);
  }

  // On the reading thread: one batch of entries, cut in blocks for the workers.
  void Take(std::span<const AddressList::Entry> entries) {
    const size_t n = entries.size();
    blocks_.resize((n + kBlock - 1) / kBlock);
    ForEachBlock(pool_, n, kBlock, false, nullptr, [&](size_t begin, size_t end) {
      CountBlock(entries.subspan(begin, end - begin), blocks_[begin / kBlock]);
    });
    for (size_t b = 0; b < blocks_.size(); ++b) Hand(blocks_[b]);
    counts_.entries += n;
  }

  // The classes, bucket by bucket on every worker, into `stats` with the counts taken
  // while reading.
  void Finish(ListStats& stats, FrameHost& host) {
    stats = counts_;
    const std::vector<std::string> entryRuns = entries_.Finish();
    const std::vector<std::string> domainRuns = domains_.Finish();
    const size_t workers = pool_.Threads() + 1;
    std::mutex merging;
    for (size_t done = 0; done < entryRuns.size(); done += workers) {
      host.ShowProgress({"counting", done, entryRuns.size()});
      pool_.ForEach(std::min(workers, entryRuns.size() - done), [&](size_t k) {
        ListStats part;
        CountClasses(entryRuns[done + k], part);
        CountDomains(domainRuns[done + k], part);
        const std::lock_guard<std::mutex> lock(merging);
        stats.distinct += part.distinct;
        stats.caseGroups += part.caseGroups;
        stats.caseEntries += part.caseEntries;
        std::move(part.domains.begin(), part.domains.end(), std::back_inserter(stats.domains));
      });
    }
  }

 private:
  static constexpr size_t kBlock = kYieldInterval * 8;
  static constexpr std::uint32_t kNoDomain = 0xFFFFFFFF;
  struct Block {
    std::string forms;
    std::vector<size_t> ends;
    std::vector<std::uint64_t> hashes;  // the entry's, then the domain's
    std::vector<std::uint32_t> domainAt;
    size_t blank = 0, withoutAt = 0, severalAt = 0;
    std::array<size_t, kCheckReasons> reasons{};
  };
  struct Class {
    std::string first;
    size_t count = 0;
    bool variant = false;
  };

  // On a worker: judges each entry as read and counts it as it stands (its form by mailbox).
  void CountBlock(std::span<const AddressList::Entry> entries, Block& block) const {
    block.blank = block.withoutAt = block.severalAt = 0;
    block.reasons = {};
    block.forms.clear();
    block.ends.clear();
    block.hashes.clear();
    block.domainAt.clear();
    std::string buffer;
    std::u32string folded;
    for (const AddressList::Entry& entry : entries) {
      ++block.reasons[static_cast<size_t>(check_.Judge(entry.View()).reason)];
      const std::string_view e = form_ ? form_->Of(entry.View(), buffer) : entry.View();
      block.forms.append(e);
      block.ends.push_back(block.forms.size());
      block.blank += IsBlank(e);
      block.severalAt += SeveralAt(e);
      block.hashes.push_back(FoldedHash(e, page_, folded, kEntrySeed));
      const size_t at = DomainAt(e, byMailbox_);
      block.withoutAt += at == std::string_view::npos;
      block.domainAt.push_back(at == std::string_view::npos ? kNoDomain
                                                            : static_cast<std::uint32_t>(at + 1));
      block.hashes.push_back(at == std::string_view::npos
                                 ? 0
                                 : FoldedHash(e.substr(at + 1), page_, folded, kDomainSeed));
    }
  }

  // On the reading thread: a block's counts, and its entries and domains to their buckets.
  void Hand(const Block& block) {
    counts_.blank += block.blank;
    counts_.withoutAt += block.withoutAt;
    counts_.severalAt += block.severalAt;
    for (size_t r = 0; r < kCheckReasons; ++r) counts_.byReason[r] += block.reasons[r];
    const std::string_view forms = block.forms;
    for (size_t i = 0; i < block.ends.size(); ++i) {
      const size_t from = i == 0 ? 0 : block.ends[i - 1];
      const std::string_view e = forms.substr(from, block.ends[i] - from);
      entries_.Add(HashKey(block.hashes[2 * i]), e, 0);
      if (block.domainAt[i] != kNoDomain) {
        domains_.Add(HashKey(block.hashes[2 * i + 1]), e.substr(block.domainAt[i]), 0);
      }
    }
  }

  static std::string_view HashKey(std::uint64_t hash) {
    thread_local char bytes[sizeof hash];
    std::memcpy(bytes, &hash, sizeof hash);
    return {bytes, sizeof hash};
  }

  // The classes of one bucket's records, in list order: by hash, then by comparison.
  template <class Each>
  void ClassesOf(const std::string& name, const Each& each) {
    std::unordered_map<std::uint64_t, std::vector<Class>> table;
    {
      RunReader reader(folder_, name, kDefaultRunCodec);
      while (reader.Next()) {
        const SortedEntry e = reader.Current();
        std::uint64_t hash = 0;
        std::memcpy(&hash, e.key.data(), sizeof hash);
        std::vector<Class>& same = table[hash];
        const auto at = std::find_if(same.begin(), same.end(), [&](const Class& c) {
          return SameFolded(c.first, e.entry, page_);
        });
        if (at == same.end()) {
          same.push_back({std::string(e.entry), 1, false});
        } else {
          ++at->count;
          at->variant = at->variant || at->first != e.entry;
        }
      }
    }
    {
      const std::lock_guard<std::mutex> lock(folderLock_);
      folder_.RemoveFile(name);
    }
    for (const auto& [hash, classes] : table) {
      for (const Class& c : classes) each(c);
    }
  }

  void CountClasses(const std::string& name, ListStats& stats) {
    ClassesOf(name, [&](const Class& c) {
      ++stats.distinct;
      if (!c.variant) return;
      ++stats.caseGroups;
      stats.caseEntries += c.count;
    });
  }

  void CountDomains(const std::string& name, ListStats& stats) {
    ClassesOf(name, [&](const Class& c) {
      stats.domains.push_back({Lowered(c.first, page_), c.count, {}});
    });
  }

  const CodePage& page_;
  bool byMailbox_;
  const AddressCheck check_;
  std::optional<MailboxForm> form_;
  TaskGroup pool_;
  SpillFolder& folder_;
  std::mutex folderLock_;  // the folder lists its files one at a time
  HashBuckets entries_;
  HashBuckets domains_;
  std::vector<Block> blocks_;
  ListStats counts_;
};

// The domains most first, equal counts in byte order; by mailbox with their A-labels.
void FinishDomains(ListStats& stats, const CodePage& page) {
  if (stats.byMailbox) AddALabels(stats.domains, page);
  std::sort(stats.domains.begin(), stats.domains.end(),
            [](const DomainCount& a, const DomainCount& b) {
              return a.count != b.count ? a.count > b.count : a.domain < b.domain;
            });
}

// Bytes a bucket's tables take per byte of the list, about.
constexpr size_t kStatsBucketFactor = 6;
constexpr size_t kLeastStatsBudget = size_t{64} << 10;

void StatsBeyondMemory(OperationFrame& frame, ListStats& stats) {
  const FrameInputs& inputs = frame.Inputs();
  const size_t budget = std::max(inputs.memoryBudget, kLeastStatsBudget);
  TemporaryFiles unlisted;  // where no one removes temporaries on a signal
  SpillFolder folder(TemporaryDirectory(inputs.temporaryDirectory),
                     frame.Context().temporaries ? *frame.Context().temporaries : unlisted);
  std::uint64_t bytes = 0;
  for (const std::string& source : inputs.sourceLines) {
    platform::FileStatus st;
    if (!source.empty() && platform::StatusOf(source, st) && st.IsRegular()) {
      bytes += st.size;
    }
  }
  // Each worker counts a bucket at a time in its share of half the budget; each bucket's
  // entries and domains are written by blocks of their own.
  const size_t buckets =
      HashBuckets::CountFor(bytes * kStatsBucketFactor, budget / 2 / AvailableCores());
  const size_t blockBytes = std::clamp<size_t>(budget / 16 / buckets, 4 << 10, 1 << 20);
  SpilledStats counter(frame.Context().locale, inputs.matchMailbox, folder, buckets, blockBytes);
  size_t n = 0;
  std::string failure;
  const StreamEnd end = StreamSources(
      inputs.sourceLines, frame.Context().locale.Page(), frame.Host(),
      [&](const SourceBatch& batch) { counter.Take(batch.entries); }, ReadingOf(frame), n,
      &failure);
  frame.Result().inputCount = n;
  if (end == StreamEnd::kStopped) {
    frame.Result().outcome = Outcome::kReadFailed;
    return;
  }
  if (end != StreamEnd::kRead) {
    StreamFailed(frame, end, failure.empty() ? "a source could not be read" : failure);
    return;
  }
  counter.Finish(stats, frame.Host());
  stats.byMailbox = inputs.matchMailbox;
  FinishDomains(stats, frame.Context().locale.Page());
}

std::string Number(size_t n) { return std::to_string(n); }

void AppendShown(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
}

// A spreadsheet splits at "," or ";" (a tab, too, when text is pasted) and would run what
// starts a cell with a formula sign; a leading "'" keeps such a piece text wherever the
// split falls. A cell holding a separator, a quote or a line break is quoted.
void AppendCsvCell(std::string_view text, std::string& out) {
  constexpr std::string_view kFormulaStart = "=+-@\t\r";
  constexpr std::string_view kSeparators = ",;\t";
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool startsPiece = i == 0 || kSeparators.find(text[i - 1]) != std::string_view::npos;
    if (startsPiece && kFormulaStart.find(c) != std::string_view::npos) {
      cell += '\'';
      quoted = quoted || i == 0;
    }
    if (c == '"') cell += '"';
    quoted = quoted || std::string_view(",;\"\r\n").find(c) != std::string_view::npos;
    cell += c;
  }
  if (quoted) out += '"';
  out += cell;
  if (quoted) out += '"';
}

// A JSON string of `bytes` in `page`. A byte not valid in the page becomes the lone
// surrogate its decoding gives, U+DC00 plus the byte, which valid text never holds.
void AppendJsonString(std::string_view bytes, const CodePage& page, std::string& out) {
  out += '"';
  char hex[8];
  for (const char32_t c : page.Decode(bytes)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || CodePage::IsEscape(c)) {
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    } else {
      AppendUtf8(c, out);
    }
  }
  out += '"';
}

}  // namespace

size_t ListStats::Kept() const {
  return byReason[static_cast<size_t>(CheckReason::kValid)] +
         byReason[static_cast<size_t>(CheckReason::kAddressLiteral)];
}

size_t ListStats::Refused() const {
  size_t n = 0;
  for (size_t r = 0; r < kCheckReasons; ++r) {
    if (!IsAccepted(static_cast<CheckReason>(r))) n += byReason[r];
  }
  return n;
}

ListStats ComputeListStats(AddressList& list, const SystemLocale& locale, FrameHost& host,
                           bool byMailbox) {
  const size_t n = list.Count();
  if (n >= 0xFFFFFFFF) throw std::length_error("too many entries to count");
  const CodePage& page = locale.Page();
  ListStats stats;
  stats.entries = n;
  stats.byMailbox = byMailbox;
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  const AddressCheck check(page);
  StatsCounter counter(list.Entries(), page, byMailbox, byMailbox ? nullptr : &check);
  const size_t block = StatsCounter::kBlock;
  std::unique_ptr<const MailboxForm> form;
  std::unique_ptr<MailboxFormsInPlace> forms;
  if (byMailbox) {
    // `check` judges what was read, so the entries are judged before they become forms.
    ForEachBlock(
        pool, n, block, false, [](size_t) {},
        [&](size_t begin, size_t end) { counter.JudgeBlock(check, begin, end); });
    form = std::make_unique<const MailboxForm>(page);
    forms = std::make_unique<MailboxFormsInPlace>(list.Entries(), *form, pool);
  }
  ForEachBlock(
      pool, n, block, false,
      [&](size_t i) {
        for (size_t at = i; at < std::min(n, i + block); at += kYieldInterval) {
          host.Yield({"counting", at, n});
        }
      },
      [&](size_t begin, size_t end) { counter.CountBlock(begin, end); });
  counter.MergeInto(stats, pool);
  if (forms) forms->Restore();
  FinishDomains(stats, page);
  return stats;
}

OperationResult ListStatsOf(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                            ListStats& stats) {
  OperationHooks hooks;
  hooks.writesOutput = false;
  hooks.report = ReportForm::kNone;
  if (SortSpills(inputs)) {
    hooks.stream = [&](OperationFrame& frame) {
      try {
        StatsBeyondMemory(frame, stats);
      } catch (const SpillError& e) {
        EndWithSpillError(frame, e);
      }
    };
    return RunOperation(inputs, texts, host, hooks);
  }
  hooks.work = [&](AddressList& addresses, OperationFrame& frame) {
    stats = ComputeListStats(addresses, frame.Context().locale, host, frame.Inputs().matchMailbox);
  };
  return RunOperation(inputs, texts, host, hooks);
}

namespace {

// No text at all: every label in English.
class NoTexts : public ITextSource {
 public:
  std::string GetText(std::string_view) const override { return std::string(); }
};

}  // namespace

namespace {

// The bytes of the character that starts at `text[i]`.
size_t CharacterLength(std::string_view text, size_t i, const CodePage& page) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t n = 1;
  if (page.IsLeadByte(b)) {
    n = 2;
  } else if (page.IsUtf8() && b >= 0xC0) {
    n = b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : 2);
  }
  return std::min(n, text.size() - i);
}

size_t ColumnsOf(char32_t c) {
  if (CodePage::IsEscape(c)) return 1;  // a terminal shows one replacement mark
  if (TakesNoColumn(c)) return 0;
  return IsWide(c) ? 2 : 1;
}

// `name` cut to kStatsNameWidth columns, whole characters and "...", when it is wider.
void CutToWidth(std::string& name, const CodePage& page) {
  if (DisplayWidth(name, page) <= kStatsNameWidth) return;
  constexpr std::string_view kEllipsis = "...";
  size_t end = 0, columns = 0;
  std::u32string points;
  while (end < name.size()) {
    const size_t length = CharacterLength(name, end, page);
    points.clear();
    page.Decode(std::string_view(name).substr(end, length), points);
    size_t more = 0;
    for (const char32_t c : points) more += ColumnsOf(c);
    if (columns + more > kStatsNameWidth - kEllipsis.size()) break;
    columns += more;
    end += length;
  }
  name.resize(end);
  name += kEllipsis;
}

}  // namespace

size_t DisplayWidth(std::string_view text, const CodePage& page) {
  if (IsAscii(text)) return text.size();
  size_t columns = 0;
  for (const char32_t c : page.Decode(text)) columns += ColumnsOf(c);
  return columns;
}

namespace {

// The reasons met of one side of `check`'s verdicts, a row each, the names padded to
// `nameWidth` and the counts to `countWidth`.
void AppendReasonRows(const ListStats& s, bool accepted, size_t nameWidth, size_t countWidth,
                      std::string& out) {
  for (size_t r = 0; r < kCheckReasons; ++r) {
    if (s.byReason[r] == 0 || IsAccepted(static_cast<CheckReason>(r)) != accepted) continue;
    const std::string_view name = ReasonName(static_cast<CheckReason>(r));
    const std::string count = Number(s.byReason[r]);
    out += "  ";
    out += name;
    out += std::string(nameWidth - name.size() + 2, ' ');
    out += std::string(countWidth - count.size(), ' ') + count + '\n';
  }
}

}  // namespace

std::string StatsText(const ListStats& s, const CodePage& page, size_t top) {
  return StatsText(s, page, NoTexts(), top);
}

std::string StatsText(const ListStats& s, const CodePage& page, const ITextSource& texts,
                      size_t top) {
  std::string out;
  auto line = [&out, &texts](std::string_view key, std::string_view label,
                             const std::string& value) {
    out += TextOr(texts, key, label);
    out += ": ";
    out += value;
    out += '\n';
  };
  line("StatRead", "entries read", Number(s.entries));
  line("StatBlank", "blank entries", Number(s.blank));
  line("StatNoAt", "entries without \"@\"", Number(s.withoutAt));
  line("StatSeveralAt", "entries with several \"@\"", Number(s.severalAt));
  line("StatCase", "entries that differ from another only in letter case",
       FillIn(TextOr(texts, "StatCaseGroups", "%1 in %2 groups"),
              {Number(s.caseEntries), Number(s.caseGroups)}));
  line("StatDistinct", "distinct entries", Number(s.distinct));
  size_t reasonWidth = 0, reasonCountWidth = 0;
  for (size_t r = 0; r < kCheckReasons; ++r) {
    if (s.byReason[r] == 0) continue;
    reasonWidth = std::max(reasonWidth, ReasonName(static_cast<CheckReason>(r)).size());
    reasonCountWidth = std::max(reasonCountWidth, Number(s.byReason[r]).size());
  }
  line("StatKept", "entries check keeps", Number(s.Kept()));
  AppendReasonRows(s, true, reasonWidth, reasonCountWidth, out);
  line("StatRefused", "entries check refuses", Number(s.Refused()));
  AppendReasonRows(s, false, reasonWidth, reasonCountWidth, out);
  line("StatDomains", "domains", Number(s.domains.size()));

  const size_t shown = std::min(top, s.domains.size());
  std::vector<std::string> names(shown);
  std::vector<size_t> widths(shown);
  size_t nameWidth = 0, countWidth = 0;
  for (size_t k = 0; k < shown; ++k) {
    const DomainCount& d = s.domains[k];
    if (d.domain.empty()) {
      names[k] = TextOr(texts, "StatNoDomain", "(empty)");
    } else {
      // No more of a long name is shown than fits: a line of the table stays a line.
      std::string name = d.domain.substr(0, kStatsNameWidth * 4);
      if (!d.aLabel.empty()) name += " (" + d.aLabel.substr(0, kStatsNameWidth * 4) + ")";
      AppendShown(name, names[k]);
      CutToWidth(names[k], page);
    }
    widths[k] = DisplayWidth(names[k], page);
    nameWidth = std::max(nameWidth, widths[k]);
    countWidth = std::max(countWidth, Number(d.count).size());
  }
  constexpr size_t kBarWidth = 30;
  const size_t most = shown ? s.domains[0].count : 0;
  for (size_t k = 0; k < shown; ++k) {
    const std::string count = Number(s.domains[k].count);
    out += "  " + names[k] + std::string(nameWidth - widths[k] + 2, ' ');
    out += std::string(countWidth - count.size(), ' ') + count + "  ";
    const size_t bar = std::max<size_t>(1, (s.domains[k].count * kBarWidth + most / 2) / most);
    out += std::string(bar, '#') + '\n';
  }
  if (shown < s.domains.size()) {
    size_t rest = 0;
    for (size_t k = shown; k < s.domains.size(); ++k) rest += s.domains[k].count;
    out += "  " +
           FillIn(TextOr(texts, "StatOtherDomains", "the other %1 domains: %2"),
                  {Number(s.domains.size() - shown), Number(rest)}) +
           '\n';
  }
  return out;
}

std::string StatsCsv(const ListStats& s) {
  std::string out = s.byMailbox ? "domain,count,a-label\r\n" : "domain,count\r\n";
  for (const DomainCount& d : s.domains) {
    AppendCsvCell(d.domain, out);
    out += ',' + Number(d.count);
    if (s.byMailbox) {
      out += ',';
      AppendCsvCell(d.aLabel, out);
    }
    out += "\r\n";
  }
  out += "\r\nreason,count\r\n";
  for (size_t r = 0; r < kCheckReasons; ++r) {
    out += ReasonName(static_cast<CheckReason>(r));
    out += ',' + Number(s.byReason[r]) + "\r\n";
  }
  return out;
}

std::string StatsJson(const ListStats& s, const CodePage& page) {
  std::string out = "{";
  auto field = [&out](std::string_view name, size_t value) {
    out += '"';
    out += name;
    out += "\":" + Number(value) + ',';
  };
  field("entries", s.entries);
  field("blank", s.blank);
  field("withoutAt", s.withoutAt);
  field("severalAt", s.severalAt);
  field("caseGroups", s.caseGroups);
  field("caseEntries", s.caseEntries);
  field("distinct", s.distinct);
  field("kept", s.Kept());
  field("refused", s.Refused());
  out += "\"byReason\":{";
  for (size_t r = 0; r < kCheckReasons; ++r) {
    if (r) out += ',';
    out += '"';
    out += ReasonName(static_cast<CheckReason>(r));
    out += "\":" + Number(s.byReason[r]);
  }
  out += "},\"domains\":[";
  for (size_t k = 0; k < s.domains.size(); ++k) {
    if (k) out += ',';
    out += "{\"domain\":";
    AppendJsonString(s.domains[k].domain, page, out);
    out += ",\"count\":" + Number(s.domains[k].count);
    if (!s.domains[k].aLabel.empty()) {
      out += ",\"aLabel\":";
      AppendJsonString(s.domains[k].aLabel, page, out);
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace tolvarix
