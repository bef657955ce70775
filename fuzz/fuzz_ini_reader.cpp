// The INI reader of the translation file: any bytes parse; every value found is at most
// 2047 bytes, holds no LF, and is what the one-shot reader gives too.

#include <cstdint>
#include <string>

#include "LangUnit/ini_reader.h"
#include "fuzz_support.h"

using namespace tolvarix;

namespace {

// Section and key names to ask for: fixed ones, and the input's own first "[...]" and
// "...=" texts, so that found values are exercised and not only misses.
void AskedNames(std::string_view text, std::string& section, std::string& key) {
  size_t open = text.find('[');
  size_t close = open == std::string_view::npos ? open : text.find(']', open);
  if (close != std::string_view::npos)
    section = std::string(text.substr(open + 1, close - open - 1));
  size_t eq = text.find('=', close == std::string_view::npos ? 0 : close);
  if (eq != std::string_view::npos) {
    size_t lineStart = text.rfind('\n', eq);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    key = std::string(text.substr(lineStart, eq - lineStart));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const CodePage& page = fuzz::PickPage(selector);

  IniFile file = IniFile::Parse(text, page);
  std::string section = "ToolsFrm", key = "Fisn4";
  AskedNames(text, section, key);
  for (std::string_view s : {std::string_view(section), std::string_view("ToolsFrm")}) {
    for (std::string_view k : {std::string_view(key), std::string_view("Fisn4"),
                               std::string_view("ToolsFrm.Button6"), std::string_view("")}) {
      std::optional<std::string> value = file.Find(s, k);
      if (value) {
        FUZZ_CHECK(file.HasSection(s));
        FUZZ_CHECK(value->size() <= kProfileValueLimit);
        FUZZ_CHECK(value->find('\n') == std::string::npos);
      }
      std::string read = IniFile::Parse(text, page)
                             .ReadString(s, k,
                                         "\x01"
                                         "fallback");
      FUZZ_CHECK(read == (value ? *value
                                : std::string("\x01"
                                              "fallback")));
    }
  }
  return 0;
}
