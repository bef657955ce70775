// CompareNoCase on any bytes in several locales: antisymmetric, transitive on triples,
// and zero exactly when the folded code points are equal; the folded code points
// compared and made into the collator's input without copies as with them.

#include <cstdint>
#include <string>

#include "common/compare_no_case.h"
#include "fuzz_support.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const SystemLocale& locale = fuzz::PickLocale(selector);
  const CodePage& page = locale.Page();

  // Three strings separated by NUL bytes (entries never hold NUL).
  std::string_view s[3];
  for (int i = 0; i < 3; ++i) {
    size_t nul = text.find('\0');
    s[i] = text.substr(0, nul);
    text.remove_prefix(nul == std::string_view::npos ? text.size() : nul + 1);
  }
  int c[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) c[i][j] = fuzz::Sign(CompareNoCase(s[i], s[j], locale));
  }
  for (int i = 0; i < 3; ++i) {
    FUZZ_CHECK(c[i][i] == 0);
    for (int j = 0; j < 3; ++j) {
      FUZZ_CHECK(c[i][j] == -c[j][i]);
      const std::u32string fi = FoldedCodePoints(s[i], page), fj = FoldedCodePoints(s[j], page);
      FUZZ_CHECK((c[i][j] == 0) == (fi == fj));
      FUZZ_CHECK(fuzz::Sign(CompareFoldedCodePoints(s[i], s[j], page)) ==
                 fuzz::Sign(fi.compare(fj)));
      for (int k = 0; k < 3; ++k) {
        if (c[i][j] <= 0 && c[j][k] <= 0) FUZZ_CHECK(c[i][k] <= 0);
      }
    }
  }
  std::u16string withoutSoft, full, units;
  CollatorInputs(FoldedCodePoints(s[0], page), withoutSoft, full);
  const bool soft = AppendFoldedUnits(s[0], page, units);
  FUZZ_CHECK(units == full && soft == (withoutSoft != full));
  // The empty entry sorts first, or ties with entries that fold to nothing.
  FUZZ_CHECK(CompareNoCase("", s[0], locale) <= 0);
  return 0;
}
