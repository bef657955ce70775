#include "tidy/list/gather_sources.h"

#include <utility>

#include "common/text_helpers.h"
#include "tidy/list/address_file.h"
#include "tidy/list/code_page_scan.h"

namespace tolvarix {

bool GatherSources(std::span<const std::string> sources, AddressList& target, AddressList& scratch,
                   const CodePage& page, FrameHost& host, const ReadRules& rules,
                   bool stopOnUnreadable) {
  target.Clear();
  const bool skipBom = page.IsUtf8();
  for (const std::string& line : sources) {
    if (IsBlank(line)) continue;
    // The reader refuses what is not an existing regular file and tells why.
    host.ShowProgress({"reading", 0, 0});
    size_t nulLine = 0;
    FailedRead failed;
    ReadStatus status = ReadAddressFile(line, scratch, skipBom, rules, &nulLine, &failed);
    const ReadFailure why = FailureOf(status);
    if (status != ReadStatus::kOk) {
      // Named with the line where it failed, as a streamed source is; nothing of it is kept.
      if (failed.error != 0) {
        host.SourceFailedAt(line, failed.line, failed.error);
      } else {
        host.SourceSkipped(line, why);
      }
      if (stopOnUnreadable) return false;
      continue;
    }
    // In the order of their lines, as a streamed source tells them.
    if (const size_t bad = FirstEntryNotOfPage(scratch.Entries(), page); bad != 0) {
      host.SourceNotInCodePage(line, bad, page.Name());
    }
    if (nulLine != 0) host.ListCutAtNul(line, nulLine);
    const size_t n = scratch.Count();
    if (target.Empty()) {
      // The first file's entries become the list as they are: copying ten million
      // entries only to drop the originals costs time and a second array.
      std::swap(target, scratch);
      for (size_t i = 0; i < n; i += kYieldInterval) host.Yield({"reading", i, n});
      continue;
    }
    target.ReserveMore(n);
    for (size_t i = 0; i < n; i += kYieldInterval) {
      host.Yield({"reading", i, n});
      target.AppendFrom(scratch, i, std::min(kYieldInterval, n - i));
    }
  }
  return true;
}

std::vector<std::string> SplitMemoLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

}  // namespace tolvarix
