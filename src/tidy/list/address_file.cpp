#include "tidy/list/address_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/task_group.h"
#include "tidy/list/entry_writer.h"

namespace tolvarix {
namespace {

// Calls line(begin, size) for each line of text[0, n), which holds no NUL.
template <class Line>
void ForEachLine(const char* text, size_t n, Line line) {
  const char* p = text;
  const char* const end = text + n;
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf ? lf : end;
    // Lone CRs before the next LF end lines too; a CR right before it makes CR LF.
    bool crlf = false;
    while (const char* cr =
               static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)))) {
      line(p, static_cast<size_t>(cr - p));
      p = cr + 1;
      if (p == lf) {
        crlf = true;
        break;
      }
    }
    if (!crlf && p < stop) {
      line(p, static_cast<size_t>(stop - p));
    } else if (!crlf && lf) {
      line(p, 0);  // an empty line right before the LF
    }
    if (!lf) return;
    p = lf + 1;
  }
}

// The exact number of lines ForEachLine reports for text[0, n) (n already cut at the NUL).
size_t CountLines(const char* text, size_t n) {
  if (n == 0) return 0;
  size_t ends = 0;
  // Branch-free so the compiler vectorises it: an LF ends a line, and so does a CR that
  // no LF follows.
  for (size_t i = 0; i + 1 < n; ++i) {
    ends += static_cast<size_t>(text[i] == '\n') |
            static_cast<size_t>((text[i] == '\r') & (text[i + 1] != '\n'));
  }
  const char last = text[n - 1];
  ends += (last == '\n' || last == '\r') ? 1 : 0;
  return ends + ((last == '\n' || last == '\r') ? 0 : 1);
}

size_t BomLength(const char* data, size_t n, bool skipUtf8Bom) {
  return skipUtf8Bom && n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

}  // namespace

void LoadAddressText(AddressList& list, ByteBuffer text, bool skipUtf8Bom, size_t* nulLine) {
  if (nulLine) *nulLine = 0;
  list.Clear();
  if (!text.data || text.size == 0) return;
  std::shared_ptr<const char[]> block(text.data.release(), std::default_delete<const char[]>());
  const char* data = block.get();
  size_t skip = BomLength(data, text.size, skipUtf8Bom);
  size_t n = text.size - skip;
  const char* begin = data + skip;
  if (const void* nul = std::memchr(begin, '\0', n)) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - begin);
    if (nulLine) {
      const bool atLineStart = n == 0 || begin[n - 1] == '\n' || begin[n - 1] == '\r';
      *nulLine = CountLines(begin, n) + (atLineStart ? 1 : 0);
    }
  }
  // Cut the text into segments right after an LF: every LF ends a line, so the lines of
  // a segment are exactly the lines of the whole text that fall in it, and segments can
  // be counted and cut on several threads.
  constexpr size_t kSegment = size_t{8} << 20;
  std::vector<size_t> cuts{0};
  for (size_t at = kSegment; at < n;) {
    const void* lf = std::memchr(begin + at, '\n', n - at);
    if (!lf) break;
    const size_t cut = static_cast<size_t>(static_cast<const char*>(lf) - begin) + 1;
    if (cut >= n) break;
    cuts.push_back(cut);
    at = cut + kSegment;
  }
  cuts.push_back(n);
  const size_t segments = cuts.size() - 1;
  TaskGroup pool(
      segments > 1 ? static_cast<unsigned>(std::min<size_t>(segments - 1, TaskGroup::ThreadsFor(n)))
                   : 0);
  // Sized exactly once: regrowing a vector of ten million entries costs more than a count.
  std::vector<size_t> first(segments + 1, 0);
  pool.ForEach(segments, [&](size_t s) {
    first[s + 1] = CountLines(begin + cuts[s], cuts[s + 1] - cuts[s]);
  });
  for (size_t s = 0; s < segments; ++s) first[s + 1] += first[s];
  auto entries = list.ResizeForFill(first[segments]);
  pool.ForEach(segments, [&](size_t s) {
    size_t k = first[s];
    ForEachLine(begin + cuts[s], cuts[s + 1] - cuts[s], [&](const char* p, size_t len) {
      entries[k++] = {p, len};
    });
    // Each segment fills only the slots its count gave it, so the walk and CountLines
    // must agree on every text; a disagreement would have written into the next
    // segment's slots (or past the list), so stop rather than go on with it.
    if (k != first[s + 1]) std::abort();
  });
  list.AdoptBlock(std::move(block));
}

void LoadAddressText(AddressList& list, std::string_view text, bool skipUtf8Bom, size_t* nulLine) {
  ByteBuffer copy;
  copy.size = text.size();
  copy.data = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.data.get(), text.data(), text.size());
  LoadAddressText(list, std::move(copy), skipUtf8Bom, nulLine);
}

ReadStatus ReadAddressFile(const std::string& path, AddressList& list, bool skipUtf8Bom,
                           const ReadRules& rules, size_t* nulLine, FailedRead* failed) {
  list.Clear();
  if (nulLine) *nulLine = 0;
  ByteBuffer buffer;
  ReadStatus status = ReadWholeFile(path, buffer, rules, ForEachOnWorkers, failed);
  if (status == ReadStatus::kOk) LoadAddressText(list, std::move(buffer), skipUtf8Bom, nulLine);
  return status;
}

bool WriteAddressFile(const AddressList& list, const std::string& path, TemporaryFiles* temporaries,
                      std::string* error) {
  return WriteEntryLines(list.Entries(), path, "\r\n", temporaries, nullptr, error);
}

}  // namespace tolvarix
