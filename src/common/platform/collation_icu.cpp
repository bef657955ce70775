#include "common/platform/collation.h"

#include <algorithm>
#include <climits>

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>
#include <unicode/uvernum.h>

namespace tolvarix {

struct Collation::Impl {
  std::unique_ptr<const icu::Collator> collator;
};

namespace {

std::unique_ptr<const icu::Collator> MakeCollator(const std::string& localeId) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(
      icu::Collator::createInstance(icu::Locale(localeId.empty() ? "" : localeId.c_str()), status));
  if (U_FAILURE(status) || !coll) {
    status = U_ZERO_ERROR;
    coll.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  return coll;
}

bool IsAsciiText(const icu::UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); ++i) {
    if (s[i] >= 0x80) return false;
  }
  return true;
}

}  // namespace

Collation Collation::ForLocale(const std::string& localeId) {
  Collation result;
  auto impl = std::make_shared<Impl>();
  impl->collator = MakeCollator(localeId);
  result.impl_ = std::move(impl);
  return result;
}

int Collation::Compare(std::u16string_view a, std::u16string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = impl_->collator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return 0;
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

void Collation::AppendSortKey(std::u16string_view text, std::string& out) const {
  const size_t at = out.size();
  // Sizes stay in size_t; the collator is asked for at most what 32 bits can say.
  size_t room = std::min<size_t>(text.size() * 4 + 16, INT32_MAX);
  for (;;) {
    out.resize(at + room);
    const int32_t len = impl_->collator->getSortKey(
        text.data(), static_cast<int32_t>(text.size()),
        reinterpret_cast<std::uint8_t*>(out.data() + at), static_cast<int32_t>(room));
    if (len <= 0) {
      out.resize(at);
      break;
    }
    if (static_cast<size_t>(len) <= room) {
      out.resize(at + static_cast<size_t>(len));
      break;
    }
    room = static_cast<size_t>(len);
  }
  // The key must end in its 0x00 so that the next part cannot run into it.
  if (out.size() == at || out.back() != '\0') out += '\0';
}

bool Collation::WeighsAsciiOneByOne() const {
  const icu::Collator& collator = *impl_->collator;
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
  if (!rules) return false;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet contractions, expansions;
  ucol_getContractionsAndExpansions(rules->toUCollator(), contractions.toUSet(),
                                    expansions.toUSet(), true, &status);
  if (U_FAILURE(status)) return false;
  for (icu::UnicodeSetIterator it(contractions); it.next();) {
    if (IsAsciiText(it.getString())) return false;
  }
  for (char16_t c = 0; c < 0x80; ++c) {
    if (!(c >= 'A' && c <= 'Z') && expansions.contains(c)) return false;
  }
  return collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE &&
         collator.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_OFF && U_SUCCESS(status);
}

std::string CollationPlatform() { return "icu-" + std::to_string(U_ICU_VERSION_MAJOR_NUM); }

std::string UserCollationLocale() { return {}; }

}  // namespace tolvarix
