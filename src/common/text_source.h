#pragma once
// Anything that hands out display texts by key (the language table does).

#include <string>
#include <string_view>

namespace tolvarix {

class ITextSource {
 public:
  virtual ~ITextSource() = default;
  // The text for `key`, or the empty text when there is none.
  virtual std::string GetText(std::string_view key) const = 0;
};

}  // namespace tolvarix
