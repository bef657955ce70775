#pragma once
// Texts of the C library (strerror and the like) come in the character set of the
// process's C locale, which need not be the code page the texts are shown in.

#include <string>
#include <string_view>

#include "common/code_page.h"

namespace tolvarix {

// `text`, given in the character set of the current C locale, in `page`.
std::string SystemTextToPage(std::string_view text, const CodePage& page);

}  // namespace tolvarix
