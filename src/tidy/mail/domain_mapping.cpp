#include "tidy/mail/domain_mapping.h"

#include "common/code_page.h"

namespace tolvarix {
namespace {

// Plain ASCII letters, digits, hyphens and dots, no label beginning "xn--": UTS 46 maps
// such a domain to itself lowered. Hyphens at a label's ends go to UTS 46, which refuses them.
bool IsPlainAscii(std::string_view domain) {
  size_t label = 0;
  for (size_t i = 0; i < domain.size(); ++i) {
    const char c = domain[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
    if (c == '-' && (label == 0 || i + 1 == domain.size() || domain[i + 1] == '.')) return false;
    ++label;
  }
  return label > 0 && !HoldsALabel(domain);
}

void LowerAscii(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
}

}  // namespace

bool HoldsALabel(std::string_view domain) {
  size_t start = 0;
  while (start < domain.size()) {
    const std::string_view label = domain.substr(start, 4);
    if (label.size() == 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    const size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

DomainMapping::DomainMapping() : idna_(false) {}

DomainMapping::~DomainMapping() = default;

bool DomainMapping::Map(std::string_view domain, std::string& out) const {
  if (IsPlainAscii(domain)) {
    LowerAscii(domain, out);
    return true;
  }
  // Bytes that are not UTF-8 become lone surrogates, which UTS 46 refuses.
  std::u32string points;
  DecodeUtf8(domain, points);
  std::u16string units, mapped;
  for (char32_t c : points) AppendUtf16(c, units);
  out.clear();
  if (Map(units, mapped) && !mapped.empty()) {
    points.clear();
    DecodeUtf16(mapped, points);
    for (char32_t c : points) AppendUtf8(c, out);
    return true;
  }
  LowerAscii(domain, out);
  return false;
}

bool DomainMapping::Map(std::u16string_view domain, std::u16string& out) const {
  return idna_.NameToUnicode(domain, out).Ok();
}

}  // namespace tolvarix
