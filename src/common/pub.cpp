/*
 * Routes messages to the installed host, or to standard output without one, and cuts texts at a
 * separator. Both cutting helpers share FindSeparator, so they agree on what counts as not found.
 */
#include "common/pub.h"

#include <cstdio>

namespace tolvarix {

TPub Pub;

namespace {

size_t FindSeparator(std::string_view text, std::string_view separator) {
  // An empty separator counts as not found; find would report it at 0 and TextBefore would return
  // nothing.
  if (separator.empty() || text.empty() || separator.size() > text.size()) {
    return std::string_view::npos;
  }
  return text.find(separator);
}

}  // namespace

void TPub::ShowInfo(std::string_view text) const {
  if (host_) {
    host_->ShowInfo(text, title_);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void TPub::ShowInfo(std::string_view text, std::string_view details) const {
  // Without a host the details are dropped and just the text is printed.
  if (host_ && !details.empty()) {
    host_->ShowDetailedInfo(text, title_, details);
    return;
  }
  ShowInfo(text);
}

bool TPub::AskYesNo(std::string_view text) const {
  // With nobody to ask, the answer is No.
  return host_ ? host_->AskYesNo(text, title_) : false;
}

std::string TPub::IncludeBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

std::string TPub::TextAfter(std::string_view text, std::string_view separator) {
  size_t p = FindSeparator(text, separator);
  // For "a=b=c" and "=" this returns "b=c", and TextBefore returns "a".
  if (p == std::string_view::npos) return std::string(text);
  return std::string(text.substr(p + separator.size()));
}

std::string TPub::TextBefore(std::string_view text, std::string_view separator) {
  size_t p = FindSeparator(text, separator);
  if (p == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, p));
}

}  // namespace tolvarix
