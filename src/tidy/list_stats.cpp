/*
 * Entries are counted by hash, without sorting them. A first parallel pass hashes each entry's
 * folded text and its domain and takes the simple counts; a second groups equal hashes shard by
 * shard, comparing the real text wherever hashes agree. The groups are then summed on the calling
 * thread and the domains sorted by falling count. The text, CSV and JSON writers only read that
 * result, and the bars of the text form rely on its order.
 */
#include "tidy/list_stats.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "common/compare_no_case.h"
#include "common/text_helpers.h"
#include "tidy/parallel_work.h"

namespace tolvarix {
namespace {

// Marks an entry without "@" in the domain hashes, and CountShard skips it.
constexpr std::uint64_t kNoDomain = 0;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

// Never 0, so that 0 can stand for "no domain".
std::uint64_t Finish(std::uint64_t h) {
  // Brings high bits down into the low ones, since the low bits choose the slot in a table.
  h ^= h >> 33;
  return h ? h : 1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// The hash of an entry's folded code points: the same for every spelling of one class.
std::uint64_t ClassHash(std::string_view entry, const CodePage& page, std::u32string& folded) {
  std::uint64_t h = 0x243F6A8885A308D3ull;
  // A shortcut that must agree with the long way: both start from the same seed and mix one code
  // point at a time, so an ASCII entry and another whose folded code points equal its lowered
  // letters get the same hash.
  if (IsAscii(entry)) {
    for (char c : entry) h = Mix(h, static_cast<unsigned char>(Lower(c)));
    return Finish(h);
  }
  folded.clear();
  AppendFoldedCodePoints(entry, page, folded);
  for (char32_t c : folded) h = Mix(h, c);
  return Finish(h);
}

// Folds by FoldByte just as SameDomain does. If the two differed, one domain could be spread over
// several slots and be listed more than once.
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
      if (Lower(a[k]) != Lower(b[k])) return false;
    }
    return true;
  }
  // One pair of buffers per thread, as shards are compared side by side; they keep their capacity
  // from call to call.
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

// The domain starts after the first "@": "a@b@c" gives "b@c", and "a@" gives an empty domain,
// which is still counted as one. Without "@", npos + 1 wraps to 0 and the whole entry comes back,
// but such entries never reach a table.
std::string_view DomainOf(std::string_view entry) { return entry.substr(entry.find('@') + 1); }

// An open-addressing table of classes within one shard, keyed by a representative entry.
struct Slot {
  std::uint32_t first = 0xFFFFFFFF;  // the first entry of the class; empty when all ones
  std::uint32_t count = 0;
  bool variant = false;  // a member spelt otherwise than `first`
};

// Counts the classes among the hashes whose top `shardBits` bits equal `shard`. `shardBits` must
// be from 1 to 63, as a shift by 64 is undefined. `same` is asked only about indices whose hashes
// are equal.
template <class Same>
std::vector<Slot> CountShard(std::span<const std::uint64_t> hashes, unsigned shard,
                             unsigned shardBits, Same same) {
  size_t members = 0;
  for (std::uint64_t h : hashes) members += h != kNoDomain && (h >> (64 - shardBits)) == shard;
  // At most half full, so a probe always meets a free slot and ends; a power of two, so that the
  // mask can wrap the index. Five members give bit_ceil(12) = 16 slots, none gives 2.
  std::vector<Slot> table(std::bit_ceil(members * 2 + 2));
  const size_t mask = table.size() - 1;
  for (size_t i = 0; i < hashes.size(); ++i) {
    const std::uint64_t h = hashes[i];
    if (h == kNoDomain || (h >> (64 - shardBits)) != shard) continue;
    // Hashes of one shard share their top bits, so the slot is taken from the low ones.
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& slot = table[at];
      // A slot is free while its count is 0.
      if (slot.count == 0) {
        slot.first = static_cast<std::uint32_t>(i);
        slot.count = 1;
        break;
      }
      // Comparing the hashes first spares most text comparisons; the text still decides, because
      // different entries can share a hash.
      if (hashes[slot.first] == h && same(slot.first, i)) {
        ++slot.count;
        // Comparing with `first` is enough: if any two members are spelt differently, at least one
        // of them differs from it.
        if (!slot.variant && same.Spelling(slot.first, i)) slot.variant = true;
        break;
      }
    }
  }
  // This moves slots from their probe positions, so from here on the table is a plain list and
  // can't be searched by hash.
  std::erase_if(table, [](const Slot& s) { return s.count == 0; });
  return table;
}

std::string Number(size_t n) { return std::to_string(n); }

void AppendShown(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control character.
    // Such bytes are copied unchanged, while a tab becomes \x09.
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
  // Slot keeps an entry's index and its count in 32 bits, and all ones is reserved for no entry.
  if (n >= 0xFFFFFFFF) throw std::length_error("too many entries to count");
  const CodePage& page = locale.Page();
  auto entries = list.Entries();
  ListStats stats;
  stats.entries = n;

  // Each block writes only the elements of its own range, so the vectors need no lock.
  std::vector<std::uint64_t> classHashes(n), domainHashes(n);
  std::atomic<size_t> blank{0}, withoutAt{0}, severalAt{0};
  WorkerPool pool(WorkerPool::ThreadsFor(n));
  ForEachBlock(
      pool, n, kYieldInterval, false,
      [&](size_t i) {
        host.Yield({"counting", i, n});
      },
      [&](size_t begin, size_t end) {
        std::u32string folded;
        size_t b = 0, none = 0, several = 0;
        for (size_t i = begin; i < end; ++i) {
          const std::string_view e = entries[i].View();
          classHashes[i] = ClassHash(e, page, folded);
          b += IsBlank(e);
          const size_t at = e.find('@');
          if (at == std::string_view::npos) {
            ++none;
            domainHashes[i] = kNoDomain;
            continue;
          }
          // Such an entry still counts towards one domain, the text after its first "@".
          several += e.find('@', at + 1) != std::string_view::npos;
          domainHashes[i] = DomainHash(e.substr(at + 1));
        }
        // Added once per block rather than once per entry, so that threads seldom contend for the
        // atomics.
        blank += b;
        withoutAt += none;
        severalAt += several;
      });
  stats.blank = blank;
  stats.withoutAt = withoutAt;
  stats.severalAt = severalAt;

  // Each shard owns the hashes whose top bits are its number, so the shards run apart.
  const unsigned shardBits = 6;
  const unsigned shards = 1u << shardBits;
  struct ClassSame {
    std::span<const AddressList::Entry> entries;
    const CodePage& page;
    bool operator()(size_t a, size_t b) const {
      return SameClass(entries[a].View(), entries[b].View(), page);
    }
    // Asked only of entries already found to be of one class, so any difference in bytes is one of
    // spelling.
    bool Spelling(size_t a, size_t b) const { return entries[a].View() != entries[b].View(); }
  };
  struct DomainSame {
    std::span<const AddressList::Entry> entries;
    bool operator()(size_t a, size_t b) const {
      return SameDomain(DomainOf(entries[a].View()), DomainOf(entries[b].View()));
    }
    bool Spelling(size_t, size_t) const { return false; }
  };
  std::vector<std::vector<Slot>> classes(shards), domains(shards);
  // Even jobs count classes and odd ones domains: job 7 does the domains of shard 3. Each fills
  // its own element, so no lock is needed.
  pool.ForEach(shards * 2, [&](size_t job) {
    const auto shard = static_cast<unsigned>(job / 2);
    if (job % 2 == 0) {
      classes[shard] = CountShard(classHashes, shard, shardBits, ClassSame{entries, page});
    } else {
      domains[shard] = CountShard(domainHashes, shard, shardBits, DomainSame{entries});
    }
  });

  // Equal entries have equal hashes and so share a shard, which lets the table sizes be summed
  // without counting a class twice. For "A@x", "a@x" and "b@x" this gives 2 distinct entries and 1
  // case group of 2 entries; repeats in one spelling make no case group.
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
  // Ties go by name, so the order doesn't depend on where the slots lay in their tables.
  std::sort(stats.domains.begin(), stats.domains.end(),
            [](const DomainCount& a, const DomainCount& b) {
              return a.count != b.count ? a.count > b.count : a.domain < b.domain;
            });
  return stats;
}

std::string StatsText(const ListStats& s, size_t top) {
  std::string out;
  auto line = [&out](std::string_view label, const std::string& value) {
    out.append(label);
    out += ": ";
    out += value;
    out += '\n';
  };
  line("entries read", Number(s.entries));
  line("blank entries", Number(s.blank));
  line("entries without \"@\"", Number(s.withoutAt));
  line("entries with several \"@\"", Number(s.severalAt));
  line("entries that differ from another only in letter case",
       Number(s.caseEntries) + " in " + Number(s.caseGroups) + " groups");
  line("distinct entries", Number(s.distinct));
  line("domains", Number(s.domains.size()));

  // With `top` at 0 no row is shown and the closing line sums up all the domains.
  const size_t shown = std::min(top, s.domains.size());
  std::vector<std::string> names(shown);
  size_t nameWidth = 0, countWidth = 0;
  for (size_t k = 0; k < shown; ++k) {
    if (s.domains[k].domain.empty()) {
      names[k] = "(empty)";
    } else {
      AppendShown(s.domains[k].domain, names[k]);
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
    // The first domain has the largest count, so its bar is the full 30. Others are rounded to the
    // nearest mark, with at least one: when `most` is 200, a count of 50 gives (1500 + 100) / 200
    // = 8, and a count of 1 gives 0, raised to 1.
    const size_t bar = std::max<size_t>(1, (s.domains[k].count * kBarWidth + most / 2) / most);
    out += std::string(bar, '#') + '\n';
  }
  if (shown < s.domains.size()) {
    size_t rest = 0;
    for (size_t k = shown; k < s.domains.size(); ++k) rest += s.domains[k].count;
    out += "  the other " + Number(s.domains.size() - shown) + " domains: " + Number(rest) + '\n';
  }
  return out;
}

std::string StatsCsv(const ListStats& s) {
  std::string out = "domain,count\r\n";
  for (const DomainCount& d : s.domains) {
    // A cell a spreadsheet would take for a formula is kept text by a leading "'".
    const bool formula = !d.domain.empty() &&
                         std::string_view("=+-@\t\r").find(d.domain[0]) != std::string_view::npos;
    const std::string cell = formula ? "'" + d.domain : d.domain;
    // A quote inside a quoted cell is doubled: the domain =a"b is written as "'=a""b".
    if (cell.find_first_of(",\"") != std::string::npos || formula) {
      out += '"';
      for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += cell;
    }
    out += ',' + Number(d.count) + "\r\n";
  }
  return out;
}

std::string StatsJson(const ListStats& s, const CodePage& page) {
  std::string out = "{";
  // Leaves a comma after each value, which is right only because the "domains" array always
  // follows.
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
    // The domains are still in the run's code page, so they are turned into UTF-8 before escaping.
    AppendJsonString(page.ToUtf8(s.domains[k].domain), out);
    out += ",\"count\":" + Number(s.domains[k].count) + '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace tolvarix
