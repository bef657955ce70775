/*
 * Parses INI text into sections of key and value strings, then answers lookups with a linear
 * search that stops at the first match. Parse does all the trimming and unquoting, so lookups hand
 * back stored values unchanged. It also keeps the code page, because comparing names needs it to
 * tell lead bytes from letters. ReadIni drives the whole path: load, check the section, then look
 * up each key the language table holds.
 */
#include "LangUnit/ini_reader.h"

#include "LangUnit/te_language.h"
#include "common/file_reading.h"
#include "common/text_helpers.h"

namespace tolvarix {

namespace {

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view StripSpaces(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Names compare with ASCII letters folded; both bytes of a double-byte character are
// compared as they stand, so a trail byte is never folded.
bool SameName(std::string_view a, std::string_view b, const CodePage& page) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // A trail byte can have the value of an ASCII letter, so the pair is compared and stepped over
    // together. The sizes are equal, so one bounds check covers both names.
    if (page.IsLeadByte(x)) {
      if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

std::string ProfileValue(std::string_view raw) {
  std::string_view value = StripSpaces(raw);
  // Two bytes are required, so a lone quote stays. Blanks inside the quotes survive, because
  // stripping came first.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kProfileValueLimit) value = value.substr(0, kProfileValueLimit);
  return std::string(value);
}

}  // namespace

IniFile IniFile::Parse(std::string_view bytes, const CodePage& page) {
  IniFile file;
  file.page_ = page;
  if (page.IsUtf8() && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Section* current = nullptr;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    line = StripSpaces(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // The last "]" closes the name, so "[a]b] x" gives "a]b" and the rest is dropped. With no
      // "]" the line is tried as a key line instead.
      size_t close = line.rfind(']');
      if (close != std::string_view::npos) {
        file.sections_.push_back({std::string(StripSpaces(line.substr(1, close - 1))), {}});
        // This pointer holds until the next push_back, after which it is set anew at once.
        current = &file.sections_.back();
        continue;
      }
    }
    size_t equals = line.find('=');
    // Lines before the first section and lines without "=" give nothing to ask for.
    if (!current || equals == std::string_view::npos) continue;
    // Only the first "=" splits: "a=b=c" stores key "a" with value "b=c".
    current->entries.push_back(
        {std::string(StripSpaces(line.substr(0, equals))), ProfileValue(line.substr(equals + 1))});
  }
  return file;
}

std::optional<IniFile> IniFile::Load(const std::string& path, const CodePage& page) {
  ByteBuffer buffer;
  if (ReadWholeFile(path, buffer) != ReadStatus::kOk) return std::nullopt;
  // Parse copies what it keeps, so the buffer may go when Load returns.
  return Parse(std::string_view(buffer.data.get(), buffer.size), page);
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_) {
    if (SameName(s.name, name, page_)) return &s;
  }
  return nullptr;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section); }

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  for (const Entry& e : s->entries) {
    if (SameName(e.key, key, page_)) return e.value;
  }
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  std::optional<std::string> value = Find(section, key);
  return value ? *value : std::string(fallback);
}

bool ReadIni(TeLanguage& language, const std::string& path, std::string_view section,
             const CodePage& page) {
  std::optional<IniFile> file = IniFile::Load(path, page);
  // Checked before the loop, since otherwise a file without the section would mark the table's
  // keys as left out.
  if (!file || !file->HasSection(section)) return false;
  for (const std::string& key : language.Keys()) {
    try {
      if (std::optional<std::string> value = file->Find(section, key)) {
        language.ReplaceText(key, *value);
      } else {
        language.MarkLeftOut(key);
      }
    } catch (...) {
      // One key that fails leaves the others to go on.
    }
  }
  return true;
}

}  // namespace tolvarix
