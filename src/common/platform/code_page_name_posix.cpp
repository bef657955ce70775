#include "common/platform/code_page_name.h"

#include <langinfo.h>
#include <locale.h>

namespace tolvarix::platform {

std::string SystemCodePageName() { return ::nl_langinfo(CODESET); }

std::string LocaleCodePageName(std::string_view ctypeName) {
  locale_t loc = newlocale(LC_CTYPE_MASK, std::string(ctypeName).c_str(), locale_t(0));
  if (loc == locale_t(0)) return {};
  std::string cs = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return cs;
}

}  // namespace tolvarix::platform
