// The sort's key records against CompareNoCase itself, on any bytes in several locales:
// every pair of records and every probe orders as CompareNoCase orders the key texts,
// with the ASCII tables on and off and probes of any kind, and the record sort leaves
// the entries sorted.

#include <cstdint>
#include <string>
#include <vector>

#include "common/compare_no_case.h"
#include "common/task_group.h"
#include "common/text_helpers.h"
#include "fuzz_support.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/sort_address_list.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const SystemLocale& locale = fuzz::PickLocale(selector);
  const KeyPart part = selector & 0x40 ? KeyPart::kDomain : KeyPart::kWhole;
  KeyOptions options;
  options.asciiTablesFrom = selector & 0x80 ? 0 : SIZE_MAX;
  options.otherProbes = true;

  // Entries separated by NUL bytes (entries never hold NUL), at most 24 of them.
  std::vector<std::string> texts;
  while (!text.empty() && texts.size() < 24) {
    const size_t nul = text.find('\0');
    texts.emplace_back(text.substr(0, nul));
    text.remove_prefix(nul == std::string_view::npos ? text.size() : nul + 1);
  }
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  auto keyText = [part](const std::string& e) {
    return part == KeyPart::kDomain ? Fold(KeyText(e, part)) : std::string(KeyText(e, part));
  };

  TaskGroup pool(0);
  CollationKeySet keys(entries, part, locale, pool, {}, options);
  const SortRecordArray& records = keys.Records();
  FUZZ_CHECK(records.size() == texts.size());
  CollationKeySet::Probe probe;
  std::string key;
  for (size_t i = 0; i < texts.size(); ++i) {
    FUZZ_CHECK(records[i].index == i);
    // A collator-keyed record holds the first bytes of the text's whole key, however it
    // was made, so that it orders as the keys of the spilled sort do.
    if (keys.CollatorKeyed() && records[i].slot != kLongSlot) {
      key.clear();
      AppendCollatorKey(KeyText(texts[i], part), part, locale, key);
      key.resize(kPrefixBytes, '\0');
      for (size_t b = 0; b < kPrefixBytes; ++b) {
        const auto byte = static_cast<std::uint8_t>(records[i].prefix[b / 8] >> (56 - b % 8 * 8));
        FUZZ_CHECK(byte == static_cast<std::uint8_t>(key[b]));
      }
    }
    keys.FillProbe(texts[i], probe);
    for (size_t j = 0; j < texts.size(); ++j) {
      const int expected = fuzz::Sign(CompareNoCase(keyText(texts[i]), keyText(texts[j]), locale));
      FUZZ_CHECK(fuzz::Sign(keys.Compare(records[i], records[j])) == expected);
      FUZZ_CHECK(fuzz::Sign(keys.Compare(probe, records[j])) == expected);
    }
  }

  SortRecords(keys, pool);
  for (size_t k = 1; k < records.size(); ++k) {
    const std::string& before = texts[records[k - 1].index];
    const std::string& after = texts[records[k].index];
    FUZZ_CHECK(CompareNoCase(keyText(before), keyText(after), locale) <= 0);
  }
  return 0;
}
