/*
 * Decides entry by entry whether an exclusion run removes an address, and why. Load fills a digest
 * set and a set of domain rules from the files; MarkOf asks both and packs the answer into one
 * number, which Why unpacks into a reason and a detail. The numbering of marks is shared by these
 * two and by kAlgorithms, so a change to one must be made in all.
 */
#include "tidy/ops/suppression_rules.h"

#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"

namespace tolvarix {
namespace {

constexpr DigestAlgorithm kAlgorithms[] = {DigestAlgorithm::kMd5, DigestAlgorithm::kSha1,
                                           DigestAlgorithm::kSha256};

std::string Shown(std::string_view line) {
  constexpr size_t kLongest = 80;
  if (line.size() <= kLongest) return std::string(line);
  return std::string(line.substr(0, kLongest)) + "...";
}

}  // namespace

bool SuppressionRules::Load(OperationFrame& frame, const ExclusionRules& rules) {
  form_ = rules.hashForm;
  PrepareDigests();
  // Feeds one file to `add` line by line. An unreadable file gives false, which ends Load; the
  // first line refused throws, with its number counted from 1.
  auto each = [&](const std::string& path, auto&& add, std::string_view key,
                  std::string_view english) {
    AddressList lines;
    if (!frame.ReadExclusionFile(path, lines)) return false;
    for (size_t i = 0; i < lines.Count(); ++i) {
      if (add(lines[i])) continue;
      throw InputRefused(std::string(key), std::string(english),
                         {path, std::to_string(i + 1), Shown(lines[i])});
    }
    return true;
  };
  for (const std::string& path : rules.hashedFiles) {
    // Blank lines (a last line end doubled) hold no digest and are skipped.
    auto add = [&](std::string_view line) { return IsBlank(line) || digests_.Add(line); };
    if (!each(path, add, "BadDigestLine",
              "%1 line %2: '%3' is not an MD5, SHA-1 or SHA-256 digest (32, 40 or 64 hex "
              "digits)")) {
      return false;
    }
  }
  digests_.Seal();
  for (const std::string& path : rules.domainFiles) {
    auto add = [&](std::string_view line) { return domains_.Add(line); };
    if (!each(path, add, "BadDomainLine",
              "%1 line %2: '%3' is not a domain (or =domain for that domain alone)")) {
      return false;
    }
  }
  return true;
}

RemovalMark SuppressionRules::MarkOf(std::string_view entry, Probe& probe) const {
  if (!domains_.Empty()) {
    const size_t rule = domains_.Match(entry, probe.form);
    if (rule != std::string_view::npos) {
      // Marks 1 to 3 belong to the digests, so domain rule 0 becomes 3 + 1 + 0 = 4 and rule 5
      // becomes 9.
      return static_cast<RemovalMark>(std::size(kAlgorithms) + 1 + rule);
    }
  }
  if (digests_.Empty()) return 0;
  const std::string_view hashed = HashedForm(entry, form_, page_, probe.form);
  unsigned char digest[kLargestDigest];
  for (size_t k = 0; k < std::size(kAlgorithms); ++k) {
    // An algorithm without a single digest loaded is passed over before any hashing is done.
    if (!digests_.Has(kAlgorithms[k])) continue;
    probe.digester.Digest(kAlgorithms[k], hashed, digest);
    if (digests_.Holds(kAlgorithms[k], digest)) return static_cast<RemovalMark>(k + 1);
  }
  return 0;
}

// Undoes the numbering of MarkOf: mark 2 is kAlgorithms[1], mark 4 is domain rule 0. The mark must
// not be 0, which would index before the table.
std::pair<std::string_view, std::string_view> SuppressionRules::Why(RemovalMark mark) const {
  if (mark <= std::size(kAlgorithms)) return {kRemovedHashed, DigestName(kAlgorithms[mark - 1])};
  return {kRemovedDomain, domains_.Rule(mark - std::size(kAlgorithms) - 1)};
}

}  // namespace tolvarix
