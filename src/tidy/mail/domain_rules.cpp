#include "tidy/mail/domain_rules.h"

#include <algorithm>

#include "common/text_helpers.h"

namespace tolvarix {

bool DomainRules::Form(std::string_view domain, std::string& out) const {
  const bool mapped = mapping_.Map(domain, out);
  if (!out.empty() && out.back() == '.') out.pop_back();
  return mapped;
}

bool DomainRules::Add(std::string_view line) {
  const std::string_view rule = Trim(line);
  if (rule.empty() || rule.front() == '#') return true;
  // Compared as UTF-8, where "@" is never part of another character; UTS 46 refuses
  // "@", blanks and whatever else no domain holds.
  const std::string utf8 = page_.IsUtf8() ? std::string(rule) : page_.ToUtf8(rule);
  std::string_view domain = utf8;
  const bool exact = domain.front() == '=';
  if (exact) domain.remove_prefix(1);
  std::string form;
  if (domain.empty() || !Form(domain, form) || form.empty()) return false;
  const size_t k = rules_.size();
  rules_.emplace_back(rule);
  Found& found = byDomain_[form];
  size_t& slot = exact ? found.exact : found.below;
  slot = std::min(slot, k);
  return true;
}

size_t DomainRules::Match(std::string_view entry, std::string& buffer) const {
  if (rules_.empty()) return std::string_view::npos;
  std::string utf8;
  if (!page_.IsUtf8()) {
    utf8 = page_.ToUtf8(entry);
    entry = utf8;
  }
  const size_t at = entry.rfind('@');
  if (at == std::string_view::npos) return std::string_view::npos;
  std::string_view domain = entry.substr(at + 1);
  // Blanks after the address are not part of its domain.
  while (!domain.empty() && static_cast<unsigned char>(domain.back()) <= 0x20) {
    domain.remove_suffix(1);
  }
  if (domain.empty()) return std::string_view::npos;
  Form(domain, buffer);
  size_t best = std::string_view::npos;
  // The domain itself, then each domain above it: "vip.qq.com", "qq.com", "com".
  std::string_view tail = buffer;
  bool whole = true;
  for (;;) {
    const auto it = byDomain_.find(std::string(tail));
    if (it != byDomain_.end()) {
      best = std::min(best, it->second.below);
      if (whole) best = std::min(best, it->second.exact);
    }
    const size_t dot = tail.find('.');
    if (dot == std::string_view::npos) break;
    tail.remove_prefix(dot + 1);
    whole = false;
  }
  return best;
}

}  // namespace tolvarix
