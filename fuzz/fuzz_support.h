#pragma once
// Shared by the fuzz targets: picking a code page or locale from the input's first byte,
// and a check that aborts with a message, so libFuzzer records the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/code_page.h"
#include "common/system_locale.h"

namespace tolvarix::fuzz {

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The code pages whose byte rules differ: UTF-8, two double-byte pages (one with "\"
// as a possible trail byte) and a single-byte one.
// The sign of a comparison's result: -1, 0 or 1.
inline int Sign(int v) { return (v > 0) - (v < 0); }

inline const CodePage& PickPage(unsigned char selector) {
  static const CodePage pages[] = {CodePage::Utf8(), CodePage::FromName("GBK"),
                                   CodePage::FromName("SHIFT_JIS"),
                                   CodePage::FromName("ISO-8859-1")};
  return pages[selector % std::size(pages)];
}

inline const SystemLocale& PickLocale(unsigned char selector) {
  static const SystemLocale locales[] = {
      SystemLocale::FromName("C.UTF-8"),    SystemLocale::FromName("en_US.UTF-8"),
      SystemLocale::FromName("zh_CN.GBK"),  SystemLocale::FromName("sv_SE.UTF-8"),
      SystemLocale::FromName("ja_JP.SJIS"), SystemLocale::FromName("C")};
  return locales[selector % std::size(locales)];
}

// True when `item` ends in a lead byte with no trail byte of its own; joined into a
// comma text, such a byte would take the next byte of the text as its trail byte.
inline bool EndsInLoneLeadByte(std::string_view item, const CodePage& page) {
  bool lone = false;
  for (size_t i = 0; i < item.size();) {
    bool lead = page.IsLeadByte(static_cast<unsigned char>(item[i]));
    lone = lead && i + 1 == item.size();
    i += lead ? 2 : 1;
  }
  return lone;
}

// A fuzz input: its first byte picks the variant (code page, locale, flags), the rest is
// the text. Empty inputs give nothing.
struct Input {
  unsigned char selector = 0;
  std::string_view text;
};

inline std::optional<Input> TakeInput(const uint8_t* data, size_t size) {
  if (size == 0) return std::nullopt;
  return Input{data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

}  // namespace tolvarix::fuzz
