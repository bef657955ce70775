#include "LangUnit/comma_text.h"

#include <algorithm>

namespace tolvarix {
namespace {

bool IsSkippable(unsigned char b) { return b >= 0x01 && b <= 0x20; }

// Length of the character at `i`: two for a lead byte with a byte after it.
size_t CharLength(std::string_view text, size_t i, const CodePage& page) {
  return (page.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && IsSkippable(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// A quoted item from the mark at `i`; a doubled mark stands for one. Returns where the
// item ends.
size_t ReadQuoted(std::string_view text, size_t i, const CodePage& page, std::string& item) {
  const size_t n = text.size();
  ++i;
  while (i < n) {
    size_t len = CharLength(text, i, page);
    if (len == 1 && text[i] == '"') {
      if (i + 1 < n && text[i + 1] == '"') {
        item += '"';
        i += 2;
        continue;
      }
      return i + 1;
    }
    item.append(text.substr(i, len));
    i += len;
  }
  // Without its closing mark the item loses the text's last byte.
  if (!item.empty()) item.pop_back();
  return i;
}

// An unquoted item from `i` up to a blank or a comma. Returns where the item ends.
size_t ReadPlain(std::string_view text, size_t i, const CodePage& page, std::string& item) {
  const size_t n = text.size();
  size_t start = i;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t len = CharLength(text, i, page);
    if (len == 1 && (b <= 0x20 || b == ',')) break;
    i += len;
  }
  i = std::min(i, n);
  item.assign(text.substr(start, i - start));
  return i;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text, const CodePage& page) {
  // A NUL ends the text, as it ends every text the settings and translation files hold.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  const size_t n = text.size();
  size_t i = SkipBlanks(text, 0);
  while (i < n) {
    std::string item;
    i = text[i] == '"' ? ReadQuoted(text, i, page, item) : ReadPlain(text, i, page, item);
    items.push_back(std::move(item));
    i = SkipBlanks(text, i);
    if (i < n && text[i] == ',') {
      if (i == n - 1) items.emplace_back();
      i = SkipBlanks(text, i + 1);
    }
  }
  return items;
}

std::string JoinCommaText(const std::vector<std::string>& items, const CodePage& page) {
  if (items.empty()) return std::string();
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += ',';
    const std::string& item = items[k];
    bool quote = false;
    for (size_t i = 0; i < item.size() && !quote;) {
      size_t len = CharLength(item, i, page);
      unsigned char b = static_cast<unsigned char>(item[i]);
      if (len == 1 && ((b >= 0x01 && b <= 0x20) || b == '"' || b == ',')) quote = true;
      i += len;
    }
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    for (size_t i = 0; i < item.size();) {
      size_t len = CharLength(item, i, page);
      if (len == 1 && item[i] == '"') out += '"';
      out.append(item, i, len);
      i += len;
    }
    out += '"';
  }
  return out;
}

}  // namespace tolvarix
