// The collator on Windows' national language support: LCMapStringEx keys and
// CompareStringEx, case-blind, under a locale name such as "zh-CN"; the invariant locale
// for the root collation.
//
// These collators may find texts equal that are not (wine gives "ß" and "ss" one key even
// without flags): the caller's tie-break by the folded text decides those, so only
// identical folded texts are ever equal.

#include "common/platform/collation.h"

#include <windows.h>

#include <cstdio>

namespace tolvarix {

struct Collation::Impl {
  std::wstring locale;  // empty: the invariant locale
};

namespace {

constexpr DWORD kCaseBlind = LINGUISTIC_IGNORECASE;

std::wstring WindowsLocaleName(const std::string& localeId) {
  std::wstring name;
  for (char c : localeId) name += c == '_' ? L'-' : static_cast<wchar_t>(c);
  if (name.empty() || IsValidLocaleName(name.c_str()) == FALSE) return {};
  return name;
}

const wchar_t* Chars(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

}  // namespace

Collation Collation::ForLocale(const std::string& localeId) {
  Collation result;
  auto impl = std::make_shared<Impl>();
  impl->locale = WindowsLocaleName(localeId);
  result.impl_ = std::move(impl);
  return result;
}

int Collation::Compare(std::u16string_view a, std::u16string_view b) const {
  const int r =
      CompareStringEx(impl_->locale.c_str(), kCaseBlind, Chars(a), static_cast<int>(a.size()),
                      Chars(b), static_cast<int>(b.size()), nullptr, nullptr, 0);
  return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

void Collation::AppendSortKey(std::u16string_view text, std::string& out) const {
  std::string key;
  if (!text.empty()) {
    const int length = static_cast<int>(text.size());
    const int size = LCMapStringEx(impl_->locale.c_str(), LCMAP_SORTKEY | kCaseBlind, Chars(text),
                                   length, nullptr, 0, nullptr, nullptr, 0);
    if (size > 0) {
      key.resize(static_cast<size_t>(size));
      const int made =
          LCMapStringEx(impl_->locale.c_str(), LCMAP_SORTKEY | kCaseBlind, Chars(text), length,
                        reinterpret_cast<LPWSTR>(key.data()), size, nullptr, nullptr, 0);
      key.resize(made > 0 ? static_cast<size_t>(made) : 0);
    }
  }
  // The key's own terminator goes; its bytes are kept free of 0x00 by an escape that keeps
  // their order (00 -> 01 01, 01 -> 01 02), so that the one 0x00 ends it.
  if (!key.empty() && key.back() == '\0') key.pop_back();
  for (char c : key) {
    if (c == '\0' || c == '\1') {
      out += '\1';
      out += static_cast<char>(c + 1);
    } else {
      out += c;
    }
  }
  out += '\0';
}

bool Collation::WeighsAlone(char16_t) const { return false; }

bool Collation::WeighsAsciiOneByOne() const {
  // Windows says nothing of its contractions and expansions: the tables are not available.
  return false;
}

std::string CollationPlatform() {
  NLSVERSIONINFOEX version{};
  version.dwNLSVersionInfoSize = sizeof version;
  std::string name = "windows-nls";
  if (GetNLSVersionEx(COMPARE_STRING, LOCALE_NAME_USER_DEFAULT, &version) != FALSE &&
      version.dwNLSVersion != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "-%lx", static_cast<unsigned long>(version.dwNLSVersion));
    name += text;
  }
  return name;
}

std::string UserCollationLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0) return {};
  std::string id;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p > 0x7F) return {};
    id += *p == L'-' ? '_' : static_cast<char>(*p);
  }
  return id;
}

}  // namespace tolvarix
