#include "common/platform/user_language.h"

#include <windows.h>

#include <algorithm>

#include "common/platform/windows_api.h"

namespace tolvarix::platform {

std::string UserLanguageName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID id = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (::LCIDToLocaleName(id, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  std::string text;
  if (!windows::FromWide(name, text)) return {};
  // "zh-CN" as Windows writes it, "zh_CN" as the locale names the program reads.
  std::replace(text.begin(), text.end(), '-', '_');
  return text;
}

}  // namespace tolvarix::platform
