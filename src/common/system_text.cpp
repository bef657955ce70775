#include "common/system_text.h"

#include "common/compare_no_case.h"
#include "common/platform/code_page_name.h"

namespace tolvarix {

std::string SystemTextToPage(std::string_view text, const CodePage& page) {
  // The C locale's English messages are ASCII, the same bytes in every page.
  if (IsAscii(text)) return std::string(text);
  const CodePage system = CodePage::FromName(platform::SystemCodePageName());
  if (system.Name() == page.Name()) return std::string(text);
  return page.FromUtf8(system.ToUtf8(text));
}

}  // namespace tolvarix
