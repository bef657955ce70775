// The lines of hashed lists and domain rules: a digest line is taken exactly when it is
// 32, 40 or 64 hex digits, and then found; a domain rule taken matches an address of
// its own domain, and a rule for the domain alone no address under it.

#include <cctype>
#include <cstdint>
#include <string>

#include "common/text_helpers.h"
#include "fuzz_support.h"
#include "tidy/mail/address_digest.h"
#include "tidy/mail/domain_rules.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, line] = *input;

  DigestSet digests;
  const std::string_view hex = Trim(line);
  bool allHex = hex.size() == 32 || hex.size() == 40 || hex.size() == 64;
  for (const char c : hex) allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
  FUZZ_CHECK(digests.Add(line) == allHex);
  digests.Seal();
  if (allHex) {
    unsigned char digest[kLargestDigest];
    for (size_t i = 0; i < hex.size() / 2; ++i) {
      digest[i] =
          static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    const DigestAlgorithm algorithm = hex.size() == 32   ? DigestAlgorithm::kMd5
                                      : hex.size() == 40 ? DigestAlgorithm::kSha1
                                                         : DigestAlgorithm::kSha256;
    FUZZ_CHECK(digests.Holds(algorithm, digest));
  }

  DomainRules rules(fuzz::PickPage(selector));
  const std::string_view rule = Trim(line);
  if (!rules.Add(line) || rules.Empty()) return 0;
  FUZZ_CHECK(rules.Rule(0) == rule);
  const bool exact = rule.front() == '=';
  const std::string domain(exact ? rule.substr(1) : rule);
  std::string buffer;
  FUZZ_CHECK(rules.Match("a@" + domain, buffer) == 0);
  const size_t under = rules.Match("a@sub." + domain, buffer);
  FUZZ_CHECK(under == (exact ? std::string_view::npos : 0));
  return 0;
}
