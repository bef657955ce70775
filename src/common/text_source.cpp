/*
 * Looks up display texts with a fallback and puts arguments into their numbered places, both
 * FillIn overloads sharing one template.
 */
#include "common/text_source.h"

namespace tolvarix {

std::string TextOr(const ITextSource& texts, std::string_view key, std::string_view fallback) {
  std::string text = texts.GetText(key);
  return text.empty() ? std::string(fallback) : text;
}

namespace {

template <typename Args>
std::string FillInFrom(std::string_view text, const Args& args) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // Anything but "1" to "9" as the next character gives args.size(), which fails the test below:
    // "%0", a last "%" and "%3" with two arguments stay as written.
    const size_t number =
        next >= '1' && next <= '9' ? static_cast<size_t>(next - '1') : args.size();
    if (text[i] == '%' && number < args.size()) {
      out += *(args.begin() + number);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args) {
  return FillInFrom(text, args);
}

std::string FillIn(std::string_view text, std::span<const std::string> args) {
  return FillInFrom(text, args);
}

}  // namespace tolvarix
