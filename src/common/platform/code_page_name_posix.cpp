#include "common/platform/code_page_name.h"

#include <langinfo.h>
#include <locale.h>

namespace tolvarix::platform {
namespace {

// The C library's charset of the locale `name`; empty when it knows no such locale.
std::string LibraryCharset(std::string_view name) {
  locale_t loc = newlocale(LC_CTYPE_MASK, std::string(name).c_str(), locale_t(0));
  if (loc == locale_t(0)) return {};
  std::string cs = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return cs;
}

}  // namespace

std::string SystemCodePageName() { return ::nl_langinfo(CODESET); }

std::string LocaleCodePageName(std::string_view ctypeName) {
  // "zh_CN.GBK@euro": the language before the dot, the charset after it.
  const std::string_view base = ctypeName.substr(0, ctypeName.find('@'));
  const size_t dot = base.find('.');
  const std::string_view language = base.substr(0, dot);
  const std::string_view charset =
      dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
  if (language.empty() || language == "C" || language == "POSIX") return "UTF-8";
  // Asked first: the C library knows the default charset of a name without one.
  if (std::string cs = LibraryCharset(ctypeName); !cs.empty()) return cs;
  return charset.empty() ? std::string("UTF-8") : std::string(charset);
}

std::string RunCodePageName(std::string_view ctypeName) { return LocaleCodePageName(ctypeName); }

}  // namespace tolvarix::platform
