/*
 * Turns the window's inputs into "key=value" lines and back. FormatSettings and ParseSettings work
 * on bytes in memory, while WriteSettingsFile and ReadSettingsFile add the disk access around
 * them. Both directions share the key constants below, so a changed key would no longer find
 * values saved earlier.
 */
#include "ToolsUnit/settings_file.h"

#include <array>
#include <utility>

#include "LangUnit/comma_text.h"
#include "common/compare_no_case.h"
#include "common/file_reading.h"
#include "common/safe_file_writer.h"
#include "common/text_helpers.h"
#include "tidy/list/address_file.h"

namespace tolvarix {
namespace {

constexpr std::string_view kSourceListKey = "sourceaddrlist";
constexpr std::string_view kOutputKey = "soutaddr";
constexpr std::string_view kExceptKey = "exceptfile";
constexpr std::string_view kCountKey = "count";
constexpr std::string_view kKeywordsKey = "Edit1";

// Scans from the top on each call, so the order of lines in the file does not matter. The value is
// everything after the first '=', so "soutaddr=/a=b" gives "/a=b". The key part is not trimmed
// before the comparison, and a line without '=' is passed over.
std::string ValueOf(const AddressList& lines, std::string_view key, const SystemLocale& locale) {
  for (size_t i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines[i];
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (CompareNoCase(line.substr(0, eq), key, locale) == 0) {
      return std::string(line.substr(eq + 1));
    }
  }
  return std::string();
}

}  // namespace

bool SettingsValues::HasSplitSize() const { return !IsBlank(splitSize); }

std::string FormatSettings(const SettingsValues& values, const CodePage& page) {
  const std::array<std::pair<std::string_view, std::string>, 5> entries{{
      {kSourceListKey, JoinCommaText(values.sourceLines, page)},
      {kOutputKey, values.outputPath},
      {kExceptKey, values.exclusionPath},
      {kCountKey, values.splitSize},
      {kKeywordsKey, values.keywords},
  }};
  std::string out;
  for (const auto& [key, value] : entries) {
    // Leaving the line out loses nothing, since ValueOf returns an empty string for a missing key
    // too.
    if (value.empty()) continue;
    out.append(key).append("=").append(value).append("\r\n");
  }
  return out;
}

SettingsValues ParseSettings(std::string_view bytes, const SystemLocale& locale) {
  // The lines follow the address file's rules: CR LF, a lone CR or a lone LF end a line,
  // a NUL ends the text, and under UTF-8 a byte-order mark is the file's signature.
  AddressList lines;
  LoadAddressText(lines, bytes, locale.Page().IsUtf8());
  SettingsValues values;
  values.sourceLines = SplitCommaText(ValueOf(lines, kSourceListKey, locale), locale.Page());
  values.outputPath = ValueOf(lines, kOutputKey, locale);
  values.exclusionPath = ValueOf(lines, kExceptKey, locale);
  values.keywords = ValueOf(lines, kKeywordsKey, locale);
  values.splitSize = ValueOf(lines, kCountKey, locale);
  return values;
}

bool WriteSettingsFile(const std::string& path, const SettingsValues& values,
                       const CodePage& page) {
  return WriteFileSafely(path, FormatSettings(values, page));
}

std::optional<SettingsValues> ReadSettingsFile(const std::string& path,
                                               const SystemLocale& locale) {
  ByteBuffer buffer;
  if (ReadWholeFile(path, buffer) != ReadStatus::kOk) return std::nullopt;
  // The view points into `buffer`, which has to live until the parse returns; the result holds
  // strings of its own.
  return ParseSettings(std::string_view(buffer.data.get(), buffer.size), locale);
}

}  // namespace tolvarix
