#pragma once
// Where an operation tells, entry by entry, what it dropped and why. Dedupe, exclusion and
// deletion by keyword call it in the order of the gathered list, once per dropped entry,
// while they work, so that reporting costs one write and no second pass.

#include <string_view>

namespace tolvarix {

// The reasons, as they stand in the removed file.
inline constexpr std::string_view kRemovedDuplicate = "duplicate";  // detail: the entry kept
inline constexpr std::string_view kRemovedExcluded = "excluded";    // detail: the exclusion file
inline constexpr std::string_view kRemovedKeyword = "keyword";      // detail: the keyword found

class RemovedSink {
 public:
  virtual ~RemovedSink() = default;
  virtual void Removed(std::string_view entry, std::string_view reason,
                       std::string_view detail) = 0;
};

}  // namespace tolvarix
