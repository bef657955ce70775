// The names of split pieces: the parts cut the path without losing or inventing a byte,
// and a piece name is directory + base name + number + ".txt".

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "tidy/ops/split_names.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, path] = *input;
  const CodePage& page = fuzz::PickPage(selector);

  SplitNameParts parts = SplitOutputNameParts(path, page);
  FUZZ_CHECK(parts.directory + parts.fileName == path);
  if (!parts.directory.empty()) {
    char last = parts.directory.back();
    FUZZ_CHECK(last == '/' || last == '\\' || last == ':');
  }
  FUZZ_CHECK(parts.fileName.find('/') == std::string::npos);
  if (!page.IsDoubleByte()) {
    FUZZ_CHECK(parts.fileName.find_first_of("\\:") == std::string::npos);
  }
  if (!parts.extension.empty()) {
    FUZZ_CHECK(parts.extension.front() == '.');
    FUZZ_CHECK(parts.fileName.ends_with(parts.extension));
  }
  FUZZ_CHECK(parts.fileName.starts_with(parts.baseName));
  FUZZ_CHECK(parts.extension.empty() ||
             parts.baseName.size() + parts.extension.size() <= parts.fileName.size());

  const uint64_t k = 1 + selector % 200;
  std::string name = SplitPieceName(parts, k);
  FUZZ_CHECK(name == parts.directory + parts.baseName + std::to_string(k) + ".txt");
  FUZZ_CHECK(SplitPieceName(path, k, page) == name);
  // The piece lands in the output's folder: its own parts give back the same directory.
  FUZZ_CHECK(SplitOutputNameParts(name, page).directory.starts_with(parts.directory));
  return 0;
}
