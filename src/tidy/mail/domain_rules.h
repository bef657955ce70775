#pragma once
// Domain rules of a suppression list: a line "qq.com" removes the addresses of that
// domain and of every domain under it (a@qq.com, d@vip.qq.com, never b@fqq.com or
// c@qq.com.cn); "=qq.com" that domain alone. Domains compare in their UTS 46 form, so
// letter case and the A-label or U-label spelling do not matter.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/code_page.h"
#include "tidy/mail/domain_mapping.h"

namespace tolvarix {

class DomainRules {
 public:
  explicit DomainRules(const CodePage& page) : page_(page) {}

  // Takes one line of a rules file; blank lines and those starting with "#" are no
  // rules. False when the line is no domain.
  bool Add(std::string_view line);

  size_t Size() const { return rules_.size(); }
  bool Empty() const { return rules_.empty(); }
  // The rule as written (trimmed).
  const std::string& Rule(size_t k) const { return rules_[k]; }

  // The first rule (by number) that matches the domain of `entry` (after its last "@"),
  // or npos. `buffer` is the caller's scratch, one per thread.
  size_t Match(std::string_view entry, std::string& buffer) const;

 private:
  struct Found {
    size_t below = std::string_view::npos;  // the domain and those under it
    size_t exact = std::string_view::npos;  // the domain alone
  };
  // The mapped form of a UTF-8 domain, without a final dot.
  bool Form(std::string_view domain, std::string& out) const;

  CodePage page_;
  DomainMapping mapping_;
  std::vector<std::string> rules_;
  std::unordered_map<std::string, Found> byDomain_;
};

}  // namespace tolvarix
