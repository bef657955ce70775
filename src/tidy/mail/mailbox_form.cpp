#include "tidy/mail/mailbox_form.h"

#include <cstring>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "common/byte_scan.h"
#include "common/compare_no_case.h"

namespace tolvarix {
namespace {

constexpr bool IsAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether UTS 46 may map the domain from `start` to another text than itself in any
// letter case: an ASCII domain without A-labels maps to itself or is refused.
bool MayMapDomain(const icu::UnicodeString& form, int32_t start) {
  std::string ascii;
  for (int32_t i = start; i < form.length(); ++i) {
    const char16_t c = form.charAt(i);
    if (c >= 0x80) return true;
    ascii += static_cast<char>(c);
  }
  return HoldsALabel(ascii);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// `text` in the code page, exactly: false when a character has no exact spelling there.
bool EncodeExactly(const icu::UnicodeString& text, const CodePage& page, std::string& out) {
  out.clear();
  if (page.IsUtf8()) {
    text.toUTF8String(out);
    return true;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(page.Name().c_str(), &status));
  if (U_FAILURE(status)) return false;
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(text.length()) * 4 + 4);
  const int32_t n = ucnv_fromUChars(cnv.get(), out.data(), static_cast<int32_t>(out.size()),
                                    text.getBuffer(), text.length(), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(n));
  // Fallback mappings would make the form another text; only an exact round trip counts.
  std::u32string back;
  page.Decode(out, back);
  std::u32string expected;
  expected.reserve(static_cast<size_t>(text.length()));
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    expected += static_cast<char32_t>(c);
    i += U16_LENGTH(c);
  }
  return back == expected;
}

}  // namespace

bool IsTrimmedAtEnds(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE) ||
         u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool IsOwnMailboxForm(std::string_view entry) {
  if (entry.empty()) return true;
  if (IsAsciiBlank(entry.front()) || IsAsciiBlank(entry.back())) return false;
  // Every entry of a list comes here: the library's search finds the last "@" faster
  // than a walk back.
  if (!IsAscii(entry)) return false;
  const void* at = memrchr(entry.data(), '@', entry.size());
  return !at || !HoldsALabel(entry.substr(
                    static_cast<size_t>(static_cast<const char*>(at) - entry.data()) + 1));
}

MailboxForm::MailboxForm(const CodePage& page) : page_(page) {}

MailboxForm::~MailboxForm() = default;

std::string_view MailboxForm::Of(std::string_view entry, std::string& buffer) const {
  if (IsOwnMailboxForm(entry)) return entry;
  icu::UnicodeString form;
  if (!FormOf(entry, form)) return entry;
  // An A-label may spell a label that ends in a character trimmed at the ends; the form
  // of the form is then shorter, so the steps repeat until nothing changes.
  for (int round = 0; round < 8 && form.length() > 0; ++round) {
    if (!IsTrimmedAtEnds(static_cast<char32_t>(form.char32At(form.length() - 1)))) break;
    std::string utf8;
    form.toUTF8String(utf8);
    icu::UnicodeString again;
    if (!FormOf(utf8, again, CodePage::Utf8())) break;
    form = again;
  }
  if (!EncodeExactly(form, page_, buffer)) return entry;
  if (buffer == entry) return entry;
  return buffer;
}

bool MailboxForm::FormOf(std::string_view entry, icu::UnicodeString& form) const {
  return FormOf(entry, form, page_);
}

bool MailboxForm::FormOf(std::string_view entry, icu::UnicodeString& form,
                         const CodePage& page) const {
  std::u32string points;
  page.Decode(entry, points);
  size_t begin = 0;
  size_t end = points.size();
  for (char32_t c : points) {
    if (CodePage::IsEscape(c)) return false;
  }
  while (begin < end && IsTrimmedAtEnds(points[begin])) ++begin;
  while (end > begin && IsTrimmedAtEnds(points[end - 1])) --end;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString trimmed = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(points.data() + begin), static_cast<int32_t>(end - begin));
  form = nfc->normalize(trimmed, status);
  if (U_FAILURE(status)) return false;

  const int32_t at = form.lastIndexOf(u'@');
  if (at >= 0 && MayMapDomain(form, at + 1)) {
    const icu::UnicodeString domain(form, at + 1);
    icu::UnicodeString mapped;
    // A refused domain stays as written.
    if (domains_.Map(domain, mapped)) form.replace(at + 1, domain.length(), mapped);
  }
  return true;
}

std::string MailboxForm::Of(std::string_view entry) const {
  std::string buffer;
  return std::string(Of(entry, buffer));
}

bool SameMailbox(std::string_view a, std::string_view b, const MailboxForm& form,
                 const SystemLocale& locale) {
  std::string bufferA, bufferB;
  return CompareNoCase(form.Of(a, bufferA), form.Of(b, bufferB), locale) == 0;
}

}  // namespace tolvarix
