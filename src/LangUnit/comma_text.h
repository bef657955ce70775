#pragma once
// Comma text: a list of strings joined into one text and split back, as the settings
// file and the status-bar translation use it. Both step over whole double-byte
// characters, so a trail byte is never taken for a comma, quote or blank.

#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace tolvarix {

std::vector<std::string> SplitCommaText(std::string_view text, const CodePage& page);
std::string JoinCommaText(const std::vector<std::string>& items, const CodePage& page);

}  // namespace tolvarix
