#pragma once
// Exclusion by more than address files: hashed suppression lists and domain rules,
// combinable with the address files in one run.

#include <string>
#include <vector>

#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"
#include "tidy/mail/address_digest.h"

namespace tolvarix {

struct ExclusionRules {
  std::vector<std::string> addressFiles;  // matched whole, letter case ignored
  std::vector<std::string> hashedFiles;   // a digest a line (DigestSet)
  std::vector<std::string> domainFiles;   // a domain rule a line (DomainRules)
  HashForm hashForm = HashForm::kSender;
};

// An entry any rule matches is removed. The report counts the entries of the address
// files, the digests and the domain rules read. A hashed or domain file with a line that
// is not a digest or a rule stops the run before anything is written (a refusal), its
// line named. In the removed file: "excluded" and the address file, "hashed" and the
// algorithm, "domain" and the rule.
OperationResult ExcludeOutput(const FrameInputs& inputs, const ExclusionRules& rules,
                              const ITextSource& texts, FrameHost& host);

}  // namespace tolvarix
