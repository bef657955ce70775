#include "tidy/ops/list_stats.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "common/compare_no_case.h"
#include "common/task_group.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

std::uint64_t Finish(std::uint64_t h) { return h ^ (h >> 33); }

// The hash of an entry's folded code points: the same for every spelling of one class.
std::uint64_t ClassHash(std::string_view entry, const CodePage& page, std::u32string& folded) {
  std::uint64_t h = 0x243F6A8885A308D3ull;
  if (IsAscii(entry)) {
    for (char c : entry) h = Mix(h, static_cast<unsigned char>(LowerByte(c)));
    return Finish(h);
  }
  folded.clear();
  AppendFoldedCodePoints(entry, page, folded);
  for (char32_t c : folded) h = Mix(h, c);
  return Finish(h);
}

std::uint64_t DomainHash(std::string_view domain) {
  std::uint64_t h = 0x13198A2E03707344ull;
  for (char c : domain) h = Mix(h, static_cast<unsigned char>(FoldByte(c)));
  return Finish(h);
}

bool SameClass(std::string_view a, std::string_view b, const CodePage& page) {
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

bool SameDomain(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (FoldByte(a[k]) != FoldByte(b[k])) return false;
  }
  return true;
}

std::string_view DomainOf(std::string_view entry) { return entry.substr(entry.find('@') + 1); }

// An open-addressing table of classes within one shard, keyed by a representative entry.
struct Slot {
  std::uint32_t hash = 0;   // the low half, so that a probe seldom touches an entry in vain
  std::uint32_t first = 0;  // the first entry of the class
  std::uint32_t count = 0;  // 0 for an empty slot
  bool variant = false;     // a member spelt otherwise than `first`
};

// Adds `item` (one entry, or the entries of one class counted so far) to an
// open-addressing table of power-of-two size.
template <class Same>
void Insert(std::vector<Slot>& table, const Slot& item, const Same& same) {
  const size_t mask = table.size() - 1;
  for (size_t at = item.hash & mask;; at = (at + 1) & mask) {
    Slot& slot = table[at];
    if (slot.count == 0) {
      slot = item;
      return;
    }
    if (slot.hash == item.hash && same(slot.first, item.first)) {
      slot.count += item.count;
      if (!slot.variant && (item.variant || same.Spelling(slot.first, item.first))) {
        slot.variant = true;
      }
      return;
    }
  }
}

// Filled to at most two thirds.
std::vector<Slot> TableFor(size_t items) {
  return std::vector<Slot>(std::bit_ceil(items + items / 2 + 2));
}

void DropEmpty(std::vector<Slot>& table) {
  std::erase_if(table, [](const Slot& s) { return s.count == 0; });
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

void AppendJsonString(std::string_view utf8, std::string& out) {
  out += '"';
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

ListStats ComputeListStats(const AddressList& list, const SystemLocale& locale, FrameHost& host) {
  const size_t n = list.Count();
  if (n >= 0xFFFFFFFF) throw std::length_error("too many entries to count");
  const CodePage& page = locale.Page();
  auto entries = list.Entries();
  ListStats stats;
  stats.entries = n;

  struct ClassSame {
    std::span<const AddressList::Entry> entries;
    const CodePage& page;
    bool operator()(size_t a, size_t b) const {
      return SameClass(entries[a].View(), entries[b].View(), page);
    }
    bool Spelling(size_t a, size_t b) const { return entries[a].View() != entries[b].View(); }
  };
  struct DomainSame {
    std::span<const AddressList::Entry> entries;
    bool operator()(size_t a, size_t b) const {
      return SameDomain(DomainOf(entries[a].View()), DomainOf(entries[b].View()));
    }
    bool Spelling(size_t, size_t) const { return false; }
  };
  const ClassSame classSame{entries, page};
  const DomainSame domainSame{entries};

  // Each shard owns the hashes whose top bits are its number, so the shards are counted
  // apart. Each block of the list hands its entries to the shards by position, and its
  // domains counted already, since a few domains hold most of the entries.
  constexpr unsigned kShardBits = 6;
  constexpr unsigned kShards = 1u << kShardBits;
  auto shardOf = [](std::uint64_t h) { return static_cast<unsigned>(h >> (64 - kShardBits)); };
  constexpr size_t kBlock = kYieldInterval * 8;
  const size_t blocks = (n + kBlock - 1) / kBlock;
  struct BlockShards {
    std::array<std::vector<std::uint32_t>, kShards> classes;
    std::array<std::vector<Slot>, kShards> domains;
  };
  std::vector<BlockShards> sorted(blocks);
  std::vector<std::uint64_t> classHashes(n);
  std::atomic<size_t> blank{0}, withoutAt{0}, severalAt{0};
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  ForEachBlock(
      pool, n, kBlock, false,
      [&](size_t i) {
        for (size_t at = i; at < std::min(n, i + kBlock); at += kYieldInterval) {
          host.Yield({"counting", at, n});
        }
      },
      [&](size_t begin, size_t end) {
        BlockShards& own = sorted[begin / kBlock];
        // One table per thread, emptied as it is harvested, so no block pays for a fresh one.
        thread_local std::vector<Slot> blockDomains;
        if (blockDomains.size() != TableFor(kBlock).size()) blockDomains = TableFor(kBlock);
        thread_local std::vector<std::uint8_t> domainShards;
        thread_local std::vector<size_t> domainAt;  // where each entry's domain starts
        domainShards.resize(kBlock);
        domainAt.resize(kBlock);
        struct BlockDomainSame {
          std::span<const AddressList::Entry> entries;
          size_t begin;
          const size_t* at;
          bool operator()(size_t a, size_t b) const {
            return SameDomain(entries[a].View().substr(at[a - begin]),
                              entries[b].View().substr(at[b - begin]));
          }
          bool Spelling(size_t, size_t) const { return false; }
        };
        const BlockDomainSame sameInBlock{entries, begin, domainAt.data()};
        std::u32string folded;
        size_t b = 0, none = 0, several = 0;
        for (size_t i = begin; i < end; ++i) {
          const std::string_view e = entries[i].View();
          const auto at32 = static_cast<std::uint32_t>(i);
          classHashes[i] = ClassHash(e, page, folded);
          own.classes[shardOf(classHashes[i])].push_back(at32);
          b += IsBlank(e);
          const size_t at = e.find('@');
          if (at == std::string_view::npos) {
            ++none;
            continue;
          }
          several += e.find('@', at + 1) != std::string_view::npos;
          const std::uint64_t h = DomainHash(e.substr(at + 1));
          domainAt[i - begin] = at + 1;
          Insert(blockDomains, {static_cast<std::uint32_t>(h), at32, 1, false}, sameInBlock);
          // The shard comes from the top bits, which the slot does not keep.
          domainShards[i - begin] = static_cast<std::uint8_t>(shardOf(h));
        }
        for (Slot& slot : blockDomains) {
          if (slot.count == 0) continue;
          own.domains[domainShards[slot.first - begin]].push_back(slot);
          slot = Slot{};
        }
        blank += b;
        withoutAt += none;
        severalAt += several;
      });
  stats.blank = blank;
  stats.withoutAt = withoutAt;
  stats.severalAt = severalAt;

  std::vector<std::vector<Slot>> classes(kShards), domains(kShards);
  pool.ForEach(kShards * 2, [&](size_t job) {
    const size_t shard = job / 2;
    size_t items = 0;
    if (job % 2 == 0) {
      for (const BlockShards& block : sorted) items += block.classes[shard].size();
      std::vector<Slot> table = TableFor(items);
      for (const BlockShards& block : sorted) {
        for (std::uint32_t i : block.classes[shard]) {
          Insert(table, {static_cast<std::uint32_t>(classHashes[i]), i, 1, false}, classSame);
        }
      }
      DropEmpty(table);
      classes[shard] = std::move(table);
    } else {
      for (const BlockShards& block : sorted) items += block.domains[shard].size();
      std::vector<Slot> table = TableFor(items);
      for (const BlockShards& block : sorted) {
        for (const Slot& slot : block.domains[shard]) Insert(table, slot, domainSame);
      }
      DropEmpty(table);
      domains[shard] = std::move(table);
    }
  });

  for (const std::vector<Slot>& table : classes) {
    stats.distinct += table.size();
    for (const Slot& s : table) {
      if (!s.variant) continue;
      ++stats.caseGroups;
      stats.caseEntries += s.count;
    }
  }
  for (const std::vector<Slot>& table : domains) {
    for (const Slot& s : table) {
      stats.domains.push_back({Fold(DomainOf(entries[s.first].View())), s.count});
    }
  }
  std::sort(stats.domains.begin(), stats.domains.end(),
            [](const DomainCount& a, const DomainCount& b) {
              return a.count != b.count ? a.count > b.count : a.domain < b.domain;
            });
  return stats;
}

OperationResult ListStatsOf(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                            ListStats& stats) {
  OperationFrame frame(inputs, texts, host);
  if (IsBlank(inputs.sourceText)) {
    host.ShowFailure(texts.GetText("SAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return frame.Result();
  }
  if (!frame.ProbeInputs({})) return frame.Result();
  frame.BeginBusy();
  {
    AddressList addresses;
    AddressList scratch;
    if (!frame.Gather(addresses, scratch)) return frame.Result();
    scratch.Clear();
    stats = ComputeListStats(addresses, inputs.context.locale, host);
    frame.Result().outputCount = addresses.Count();
  }
  frame.EndBusy();
  frame.Result().outcome = Outcome::kDone;
  return frame.Result();
}

namespace {

// No text at all: every label in English.
class NoTexts : public ITextSource {
 public:
  std::string GetText(std::string_view) const override { return std::string(); }
};

}  // namespace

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

// `name` cut to kStatsNameWidth bytes, whole characters and "...", when it is longer.
void CutToWidth(std::string& name, const CodePage& page) {
  if (name.size() <= kStatsNameWidth) return;
  constexpr std::string_view kEllipsis = "...";
  size_t end = 0;
  for (;;) {
    const size_t next = end + CharacterLength(name, end, page);
    if (next > kStatsNameWidth - kEllipsis.size()) break;
    end = next;
  }
  name.resize(end);
  name += kEllipsis;
}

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
  line("StatDomains", "domains", Number(s.domains.size()));

  const size_t shown = std::min(top, s.domains.size());
  std::vector<std::string> names(shown);
  size_t nameWidth = 0, countWidth = 0;
  for (size_t k = 0; k < shown; ++k) {
    if (s.domains[k].domain.empty()) {
      names[k] = TextOr(texts, "StatNoDomain", "(empty)");
    } else {
      // No more of a long name is shown than fits: a line of the table stays a line.
      AppendShown(std::string_view(s.domains[k].domain).substr(0, kStatsNameWidth * 4), names[k]);
      CutToWidth(names[k], page);
    }
    nameWidth = std::max(nameWidth, names[k].size());
    countWidth = std::max(countWidth, Number(s.domains[k].count).size());
  }
  constexpr size_t kBarWidth = 30;
  const size_t most = shown ? s.domains[0].count : 0;
  for (size_t k = 0; k < shown; ++k) {
    const std::string count = Number(s.domains[k].count);
    out += "  " + names[k] + std::string(nameWidth - names[k].size() + 2, ' ');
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
  std::string out = "domain,count\r\n";
  for (const DomainCount& d : s.domains) {
    AppendCsvCell(d.domain, out);
    out += ',' + Number(d.count) + "\r\n";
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
  out += "\"domains\":[";
  for (size_t k = 0; k < s.domains.size(); ++k) {
    if (k) out += ',';
    out += "{\"domain\":";
    AppendJsonString(page.ToUtf8(s.domains[k].domain), out);
    out += ",\"count\":" + Number(s.domains[k].count) + '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace tolvarix
