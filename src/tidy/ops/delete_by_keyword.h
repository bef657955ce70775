#pragma once
// The pieces of deletion by keyword, exposed for tests.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"
#include "tidy/list/removed_sink.h"

namespace tolvarix {

// The keyword box's text trimmed (0x00 to 0x20 at both ends) and folded (a to z raised).
std::string NormaliseKeywords(std::string_view text);

// The keywords of a normalised text: cut at "," and at CR and LF, each piece trimmed.
// Empty pieces match nothing and are left out.
std::vector<std::string> SplitKeywords(std::string_view normalised);

// The position of the first of the (folded) keywords that the trimmed, folded entry holds
// byte for byte, or npos. An entry that is empty after trimming holds none.
size_t FirstKeyword(std::string_view entry, std::span<const std::string> keywords);
inline bool ContainsKeyword(std::string_view entry, std::span<const std::string> keywords) {
  return FirstKeyword(entry, keywords) != std::string_view::npos;
}

// Removes every entry that holds one of the keywords, keeping the others in order,
// yielding before positions 0, 2000, 4000 ... Each entry removed goes to `removed` (when
// given) with the first keyword found in it. Returns the number removed.
size_t RemoveByKeywords(AddressList& list, std::span<const std::string> keywords, FrameHost& host,
                        RemovedSink* removed = nullptr);

}  // namespace tolvarix
