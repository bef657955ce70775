#pragma once
// Plain, slow restatements of the address rules, written apart from the core, that the
// bad-input tests hold the program's results against.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "common/compare_no_case.h"

namespace tolvarix::testing {

// The entries of an address file: text up to the first NUL, lines ended by CR LF, LF or
// CR, no empty entry after a final line end.
inline std::vector<std::string> ReferenceEntries(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> entries;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      entries.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) entries.push_back(line);
  return entries;
}

inline std::string ReferenceWritten(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += e + "\r\n";
  return out;
}

// The groups of entries that differ at most in letter case, keyed by folded code points.
inline std::map<std::u32string, std::vector<std::string>> CaseGroups(
    const std::vector<std::string>& entries, const CodePage& page) {
  std::map<std::u32string, std::vector<std::string>> groups;
  for (const std::string& e : entries) groups[FoldedCodePoints(e, page)].push_back(e);
  return groups;
}

inline std::multiset<std::string> AsMultiset(const std::vector<std::string>& v) {
  return {v.begin(), v.end()};
}

inline bool IsControlOrBlank(unsigned char b) { return b <= 0x20; }

inline std::string ReferenceTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsControlOrBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsControlOrBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

inline std::string ReferenceFold(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return s;
}

// Deletion by keyword: the entries that contain none of the keywords of `box`.
inline std::vector<std::string> ReferenceDelete(const std::vector<std::string>& entries,
                                                std::string_view box) {
  std::string text = ReferenceFold(ReferenceTrim(box));
  std::vector<std::string> keywords;
  std::string piece;
  for (char c : text + ",") {
    if (c == ',' || c == '\r' || c == '\n') {
      std::string k = ReferenceTrim(piece);
      if (!k.empty()) keywords.push_back(k);
      piece.clear();
    } else {
      piece += c;
    }
  }
  std::vector<std::string> kept;
  for (const std::string& e : entries) {
    std::string folded = ReferenceFold(ReferenceTrim(e));
    bool hit = false;
    for (const std::string& k : keywords) hit = hit || folded.find(k) != std::string::npos;
    if (!hit) kept.push_back(e);
  }
  return kept;
}

}  // namespace tolvarix::testing
