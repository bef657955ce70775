#include "tidy/mail/mailbox_form.h"

#include "common/byte_scan.h"
#include "common/compare_no_case.h"
#include "common/platform/code_page_conversion.h"
#include "common/platform/unicode_text.h"

namespace tolvarix {
namespace {

constexpr bool IsAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether UTS 46 may map the domain from `start` to another text than itself in any
// letter case: an ASCII domain without A-labels maps to itself or is refused.
bool MayMapDomain(std::u16string_view form, size_t start) {
  std::string ascii;
  for (size_t i = start; i < form.size(); ++i) {
    const char16_t c = form[i];
    if (c >= 0x80) return true;
    ascii += static_cast<char>(c);
  }
  return HoldsALabel(ascii);
}

// The last code point of non-empty UTF-16 text.
char32_t LastCodePoint(std::u16string_view text) {
  const char16_t last = text.back();
  if (last >= 0xDC00 && last <= 0xDFFF && text.size() > 1 && text[text.size() - 2] >= 0xD800 &&
      text[text.size() - 2] <= 0xDBFF) {
    return 0x10000 + ((char32_t{text[text.size() - 2]} - 0xD800) << 10) + (last - 0xDC00);
  }
  return last;
}

// Appends UTF-16 `text` to `out` as UTF-8.
void AppendUtf8Of(std::u16string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    }
    AppendUtf8(c, out);
  }
}

// `text` in the code page, exactly: false when a character has no exact spelling there.
bool EncodeExactly(std::u16string_view text, const CodePage& page, std::string& out) {
  out.clear();
  if (page.IsUtf8()) {
    AppendUtf8Of(text, out);
    return true;
  }
  if (!EncodeText(page.Name(), text, true, out)) return false;
  // Fallback mappings would make the form another text; only an exact round trip counts.
  std::u32string back;
  page.Decode(out, back);
  std::u32string expected;
  expected.reserve(text.size());
  DecodeUtf16(text, expected);
  return back == expected;
}

}  // namespace

bool IsTrimmedAtEnds(char32_t c) { return IsWhiteSpace(c) || IsDefaultIgnorable(c); }

bool IsOwnMailboxForm(std::string_view entry) {
  if (entry.empty()) return true;
  if (IsAsciiBlank(entry.front()) || IsAsciiBlank(entry.back())) return false;
  if (!IsAscii(entry)) return false;
  // The domain is short: a walk back from the end finds its "@" soon.
  const size_t at = entry.rfind('@');
  return at == std::string_view::npos || !HoldsALabel(entry.substr(at + 1));
}

MailboxForm::MailboxForm(const CodePage& page) : page_(page) {}

MailboxForm::~MailboxForm() = default;

std::string_view MailboxForm::Of(std::string_view entry, std::string& buffer) const {
  if (IsOwnMailboxForm(entry)) return entry;
  // One buffer per thread: a list's entries come here one after another.
  thread_local std::u16string form;
  if (!FormOf(entry, form)) return entry;
  // An A-label may spell a label that ends in a character trimmed at the ends; the form
  // of the form is then shorter, so the steps repeat until nothing changes.
  for (int round = 0; round < 8 && !form.empty(); ++round) {
    if (!IsTrimmedAtEnds(LastCodePoint(form))) break;
    std::u16string again;
    std::string utf8;
    AppendUtf8Of(form, utf8);
    if (!FormOf(utf8, again, CodePage::Utf8())) break;
    form = std::move(again);
  }
  if (!EncodeExactly(form, page_, buffer)) return entry;
  if (buffer == entry) return entry;
  return buffer;
}

bool MailboxForm::FormOf(std::string_view entry, std::u16string& form) const {
  return FormOf(entry, form, page_);
}

bool MailboxForm::FormOf(std::string_view entry, std::u16string& form, const CodePage& page) const {
  std::u32string points;
  page.Decode(entry, points);
  size_t begin = 0;
  size_t end = points.size();
  for (char32_t c : points) {
    if (CodePage::IsEscape(c)) return false;
  }
  while (begin < end && IsTrimmedAtEnds(points[begin])) ++begin;
  while (end > begin && IsTrimmedAtEnds(points[end - 1])) --end;

  if (!NormalizeNfc(std::u32string_view(points).substr(begin, end - begin), form)) return false;

  const size_t at = form.rfind(u'@');
  if (at != std::u16string::npos && MayMapDomain(form, at + 1)) {
    std::u16string mapped;
    // A refused domain stays as written.
    if (domains_.Map(std::u16string_view(form).substr(at + 1), mapped)) {
      form.replace(at + 1, std::u16string::npos, mapped);
    }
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
