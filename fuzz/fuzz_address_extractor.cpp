// The address extractor: every address it finds lies inside the line, in order, and is
// its own answer when read again; a line without one says why.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tidy/mail/address_extractor.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, line] = *input;
  const AddressExtractor extractor(fuzz::PickPage(selector));
  std::vector<std::string_view> found;
  const ExtractVerdict verdict = extractor.Extract(line, found);
  const char* const begin = line.data();
  const char* const end = line.data() + line.size();
  FUZZ_CHECK(!found.empty() || verdict.reason != ExtractReason::kNone);
  FUZZ_CHECK(verdict.fragment.empty() ||
             (verdict.fragment.data() >= begin &&
              verdict.fragment.data() + verdict.fragment.size() <= end));
  const char* last = begin;
  for (const std::string_view address : found) {
    FUZZ_CHECK(address.data() >= last && address.data() + address.size() <= end);
    last = address.data() + address.size();
    std::vector<std::string_view> again;
    const ExtractVerdict second = extractor.Extract(address, again);
    FUZZ_CHECK(second.reason == ExtractReason::kNone);
    FUZZ_CHECK(again.size() == 1 && again[0] == address);
  }
  return 0;
}
