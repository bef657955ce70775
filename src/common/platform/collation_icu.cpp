#include "common/platform/collation.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>
#include <unicode/uvernum.h>

namespace tolvarix {

struct Collation::Impl {
  std::unique_ptr<const icu::Collator> collator;
  // The UTF-16 units not weighed on their own, one bit each; made on first use.
  mutable std::once_flag aloneOnce;
  mutable bool known = false;
  mutable std::array<std::uint64_t, 0x10000 / 64> unsafe{};
  void FindAlone() const;
  bool Unsafe(char16_t u) const { return (unsafe[u >> 6] >> (u & 63)) & 1; }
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

void Collation::Impl::FindAlone() const {
  // Numeric order weighs a run of digits as one number, so then no character is alone.
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(collator.get());
  if (!rules) return;
  UErrorCode status = U_ZERO_ERROR;
  if (collator->getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF || U_FAILURE(status))
    return;
  icu::UnicodeSet contractions, marks;
  // With the contexts: a character weighed after another is listed with it before.
  ucol_getContractionsAndExpansions(rules->toUCollator(), contractions.toUSet(), nullptr, true,
                                    &status);
  marks.applyPattern(u"[:^lccc=0:]", status);
  if (U_FAILURE(status)) return;
  auto mark = [this](UChar32 c) {
    // A supplementary character is cut next to neither of its surrogates.
    if (c > 0xFFFF) return;
    unsafe[static_cast<size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
  };
  for (UChar32 c = 0xD800; c <= 0xDFFF; ++c) mark(c);
  for (int32_t r = 0; r < marks.getRangeCount(); ++r) {
    for (UChar32 c = marks.getRangeStart(r); c <= marks.getRangeEnd(r) && c <= 0xFFFF; ++c) mark(c);
  }
  // A contraction (or a character weighed after a context) matches only where all its
  // characters stand: one of them not alone keeps it out of texts of characters that are.
  for (icu::UnicodeSetIterator it(contractions); it.next();) {
    const icu::UnicodeString& text = it.getString();
    for (int32_t i = 1; i < text.length(); ++i) mark(text[i]);
  }
  known = true;
}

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

bool Collation::WeighsAlone(char16_t c) const {
  const Impl& impl = *impl_;
  std::call_once(impl.aloneOnce, [&impl] { impl.FindAlone(); });
  return impl.known && !impl.Unsafe(c);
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
