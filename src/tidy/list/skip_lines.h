#pragma once
// SkipLines: where a given line of a run of LF-ended lines begins, for cutting text that
// is already in the written form at a line border without cutting it into entries.

#include <cstddef>
#include <string_view>

namespace tolvarix {

// The length of the first `lines` lines of `text`, which holds `total` LFs and ends in
// one (as a run of CR LF lines does); text.size() when `lines` is `total` or more. The
// search starts from the nearer end.
size_t SkipLines(std::string_view text, size_t lines, size_t total);

}  // namespace tolvarix
