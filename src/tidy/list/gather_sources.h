#pragma once
// GatherSources: reads every listed source file into one address list.

#include <span>
#include <string>

#include "common/code_page.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

// Clears `target`, then for each line of `sources` that is not blank and names an
// existing file, reads the file into `scratch` and appends its entries to `target`,
// yielding before entries 0, 2000, 4000 ... of each file. Lines are used exactly as
// typed. Files that cannot be read contribute nothing; the host hears of them. The files
// are in `page`.
// `rules` say what a source may be. With `stopOnUnreadable` the first source that cannot
// be read ends the gathering and the function returns false; otherwise it returns true.
bool GatherSources(std::span<const std::string> sources, AddressList& target, AddressList& scratch,
                   const CodePage& page, FrameHost& host, const ReadRules& rules = {},
                   bool stopOnUnreadable = false);

// The source list as the memo holds it, cut into lines: a final line break makes no
// extra line and an empty text has none.
std::vector<std::string> SplitMemoLines(std::string_view text);

}  // namespace tolvarix
