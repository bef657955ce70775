// The settings file: any bytes parse into values without line ends or NUL, and values
// saved by the program load back as they were.

#include <cstdint>
#include <string>
#include <vector>

#include "ToolsUnit/settings_file.h"
#include "fuzz_support.h"

using namespace tolvarix;

namespace {

// A field of the input as a control's text: no line ends (a one-line box or one memo
// line) and no NUL.
std::string AsControlText(std::string_view field) {
  std::string s;
  for (char c : field) {
    if (c != '\r' && c != '\n' && c != '\0') s += c;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const SystemLocale& locale = fuzz::PickLocale(selector);
  const CodePage& page = locale.Page();

  SettingsValues parsed = ParseSettings(text, locale);
  for (const std::string* v :
       {&parsed.outputPath, &parsed.exclusionPath, &parsed.splitSize, &parsed.keywords}) {
    FUZZ_CHECK(v->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  }

  // The input as fields separated by 0x01: four boxes, then the memo's lines.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t sep = text.find('\x01', start);
    fields.push_back(
        AsControlText(text.substr(start, sep == std::string_view::npos ? sep : sep - start)));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  fields.resize(std::max<size_t>(fields.size(), 4));
  SettingsValues saved;
  saved.outputPath = fields[0];
  saved.exclusionPath = fields[1];
  saved.splitSize = fields[2];
  saved.keywords = fields[3];
  saved.sourceLines.assign(fields.begin() + 4, fields.end());
  for (std::string& line : saved.sourceLines) {
    if (fuzz::EndsInLoneLeadByte(line, page)) line += 'z';
  }
  SettingsValues loaded = ParseSettings(FormatSettings(saved, page), locale);
  FUZZ_CHECK(loaded.outputPath == saved.outputPath);
  FUZZ_CHECK(loaded.exclusionPath == saved.exclusionPath);
  FUZZ_CHECK(loaded.splitSize == saved.splitSize);
  FUZZ_CHECK(loaded.keywords == saved.keywords);
  FUZZ_CHECK(loaded.sourceLines == saved.sourceLines);
  return 0;
}
