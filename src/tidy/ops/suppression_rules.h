#pragma once
// The hashed lists and domain rules of one exclusion run, read and asked entry by entry.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "tidy/frame/operation_frame.h"
#include "tidy/list/removed_sink.h"
#include "tidy/mail/address_digest.h"
#include "tidy/mail/domain_rules.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/sort/remove_marked.h"

namespace tolvarix {

inline constexpr std::string_view kRemovedHashed = "hashed";  // detail: the algorithm
inline constexpr std::string_view kRemovedDomain = "domain";  // detail: the rule

class SuppressionRules {
 public:
  explicit SuppressionRules(const CodePage& page) : page_(page), domains_(page) {}

  // Reads the hashed and domain files through the frame. Throws InputRefused for a line
  // that is neither a digest nor a rule; false when a file that cannot be read ends the
  // run (the frame says so).
  bool Load(OperationFrame& frame, const ExclusionRules& rules);

  bool Empty() const { return digests_.Empty() && domains_.Empty(); }
  // The digests and the rules read.
  size_t Count() const { return digests_.Size() + domains_.Size(); }

  // Scratch for one thread's calls.
  struct Probe {
    Digester digester;
    std::string form;
  };
  // 0 when no rule removes `entry`; else a mark from 1, for Why. Domain rules are asked
  // first, then the digests in the order md5, sha1, sha256.
  RemovalMark MarkOf(std::string_view entry, Probe& probe) const;
  // The removed file's reason and detail for a mark.
  std::pair<std::string_view, std::string_view> Why(RemovalMark mark) const;

 private:
  CodePage page_;
  HashForm form_ = HashForm::kSender;
  DigestSet digests_;
  DomainRules domains_;
};

}  // namespace tolvarix
