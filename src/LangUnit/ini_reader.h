#pragma once
// Reading INI text the way the Windows profile reader answers it: section and key names
// match whatever their letter case, blanks around a value are dropped, one pair of
// matching quotes around it is removed and at most 2047 bytes are taken. Within a
// section the first line of a key counts; of sections that repeat, the first one.
// Lines starting with ";" are comments. The file is parsed once and asked many times.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace tolvarix {

class TeLanguage;

inline constexpr size_t kProfileValueLimit = 2047;
// The translation file of the window's texts, read by the window and the command line.
inline constexpr std::string_view kTranslationFileName = "ToolsBig5.ini";
// Its section: the main window's name.
inline constexpr std::string_view kTranslationSection = "ToolsFrm";

class IniFile {
 public:
  // Lines end at LF or CR LF. A UTF-8 byte-order mark is skipped when `page` is UTF-8.
  static IniFile Parse(std::string_view bytes, const CodePage& page);
  // Empty when the file cannot be read.
  static std::optional<IniFile> Load(const std::string& path, const CodePage& page);

  bool HasSection(std::string_view section) const;
  // The value of `key` in `section`, or nothing when either is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* FindSection(std::string_view name) const;

  CodePage page_;
  std::vector<Section> sections_;
};

// Replaces each text of `language`, key by key in the table's order, by the file's value
// in `section`. A key the file lacks keeps its text; an empty value blanks it. False,
// with the table untouched, when the file cannot be read or lacks the section.
// The file is in `page`.
bool ReadIni(TeLanguage& language, const std::string& path, std::string_view section,
             const CodePage& page);

}  // namespace tolvarix
