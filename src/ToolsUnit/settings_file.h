#pragma once
// tools-setting.ini: the window's remembered inputs as "key=value" lines. Reading and
// writing never report a failure; a settings file that cannot be used is simply ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"

namespace tolvarix {

inline constexpr std::string_view kSettingsFileName = "tools-setting.ini";

struct SettingsValues {
  // The fields hold the boxes' texts; the file's keys, fixed by earlier releases, are
  // sourceaddrlist, soutaddr, exceptfile, count and Edit1.
  std::vector<std::string> sourceLines;  // the source list, one path per line
  std::string outputPath;
  std::string exclusionPath;
  std::string splitSize;  // as the box shows it
  std::string keywords;   // comma-separated, as typed

  // A split size that is blank after trimming leaves the box as it was.
  bool HasSplitSize() const;
};

// The file's bytes: the five keys in their fixed order, empty values left out, each line
// ended by CR LF.
std::string FormatSettings(const SettingsValues& values, const CodePage& page);

// The values a file's bytes give. A key missing from the text has the empty value; keys
// match case-blind and the first line of a repeated key wins.
SettingsValues ParseSettings(std::string_view bytes, const SystemLocale& locale);

// Replaces the file only once the new content is complete, so a failed save keeps the
// previous file. False on failure; callers stay silent about it.
bool WriteSettingsFile(const std::string& path, const SettingsValues& values, const CodePage& page);

// Nothing when the file is missing, a folder or unreadable.
std::optional<SettingsValues> ReadSettingsFile(const std::string& path, const SystemLocale& locale);

}  // namespace tolvarix
