#include "common/platform/code_page_name.h"

#include <windows.h>

namespace tolvarix::platform {

// A run's code page is the system's ANSI code page (936 on Chinese Windows; 65001 where
// the program's manifest or the system asks for UTF-8), whatever the environment says.
std::string SystemCodePageName() {
  const UINT page = ::GetACP();
  return page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(page);
}

std::string LocaleCodePageName(std::string_view ctypeName) {
  const std::string_view base = ctypeName.substr(0, ctypeName.find('@'));
  const size_t dot = base.find('.');
  const std::string_view language = base.substr(0, dot);
  // Named locales follow Linux's rule, so a name means one code page on both systems.
  if (language.empty() || language == "C" || language == "POSIX") return "UTF-8";
  if (dot != std::string_view::npos && dot + 1 < base.size()) {
    return std::string(base.substr(dot + 1));
  }
  // No C library to know a name's own charset: the system's.
  return SystemCodePageName();
}

std::string RunCodePageName(std::string_view) { return SystemCodePageName(); }

}  // namespace tolvarix::platform
