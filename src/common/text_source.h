#pragma once
// Anything that hands out display texts by key (the language table does).

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tolvarix {

class ITextSource {
 public:
  virtual ~ITextSource() = default;
  // The text for `key`, or the empty text when there is none.
  virtual std::string GetText(std::string_view key) const = 0;
};

// The text for `key`, or `fallback` when the source has none: the command line's own keys
// are not in the window's table, whose messages stay as they were.
std::string TextOr(const ITextSource& texts, std::string_view key, std::string_view fallback);

// `text` with each "%1" to "%9" replaced by that argument; any other "%" stays. The table
// never formats, so the order of the pieces is the text's own in every language.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args);
std::string FillIn(std::string_view text, std::span<const std::string> args);

}  // namespace tolvarix
