// Comma text: splitting any bytes ends, and joining then splitting gives the items back.

#include <cstdint>
#include <string>
#include <vector>

#include "LangUnit/comma_text.h"
#include "fuzz_support.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const CodePage& page = fuzz::PickPage(selector);

  // Any text splits; what it splits into survives a join.
  std::vector<std::string> items = SplitCommaText(text, page);
  FUZZ_CHECK(items.size() <= text.size() + 1);
  FUZZ_CHECK(SplitCommaText(JoinCommaText(items, page), page) == items);

  // The input as a list of items, cut at NUL bytes: join then split gives it back.
  std::vector<std::string> list;
  size_t start = 0;
  for (;;) {
    size_t nul = text.find('\0', start);
    list.emplace_back(text.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  if (selector & 0x80) list.clear();  // the empty list too
  for (std::string& item : list) {
    if (fuzz::EndsInLoneLeadByte(item, page)) item += 'z';
  }
  std::string joined = JoinCommaText(list, page);
  FUZZ_CHECK(SplitCommaText(joined, page) == list);
  FUZZ_CHECK(JoinCommaText(SplitCommaText(joined, page), page) == joined);
  return 0;
}
