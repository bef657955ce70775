#include "LangUnit/comma_text.h"

namespace tolvarix {
namespace {

bool IsSkippable(unsigned char b) { return b >= 0x01 && b <= 0x20; }

// Length of the character at `i`: two for a lead byte with a byte after it.
size_t CharLength(std::string_view text, size_t i, const CodePage& page) {
  return (page.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text, const CodePage& page) {
  // A NUL ends the text, as it ends every text the settings and translation files hold.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && IsSkippable(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        size_t len = CharLength(text, i, page);
        if (len == 1 && text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        item.append(text.substr(i, len));
        i += len;
      }
      // Without its closing mark the item loses the text's last byte.
      if (!closed && !item.empty()) item.pop_back();
    } else {
      size_t start = i;
      while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t len = CharLength(text, i, page);
        if (len == 1 && (b <= 0x20 || b == ',')) break;
        i += len;
      }
      item.assign(text.substr(start, std::min(i, n) - start));
      i = std::min(i, n);
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (i < n && text[i] == ',') {
      if (i == n - 1) items.emplace_back();
      ++i;
      skipBlanks();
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
