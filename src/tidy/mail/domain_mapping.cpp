#include "tidy/mail/domain_mapping.h"

#include <stdexcept>

#include <unicode/bytestream.h>
#include <unicode/idna.h>

namespace tolvarix {
namespace {

// Plain ASCII letters, digits, hyphens and dots, no label beginning "xn--": UTS 46 maps
// such a domain to itself lowered. Hyphens at a label's ends go to ICU, which refuses them.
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

DomainMapping::DomainMapping() {
  UErrorCode status = U_ZERO_ERROR;
  idna_.reset(icu::IDNA::createUTS46Instance(
      UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      status));
  if (U_FAILURE(status) || !idna_) throw std::runtime_error("ICU has no UTS 46 mapping");
}

DomainMapping::~DomainMapping() = default;

bool DomainMapping::Map(std::string_view domain, std::string& out) const {
  if (IsPlainAscii(domain)) {
    LowerAscii(domain, out);
    return true;
  }
  out.clear();
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  idna_->nameToUnicodeUTF8(icu::StringPiece(domain.data(), static_cast<int32_t>(domain.size())),
                           sink, info, status);
  if (U_SUCCESS(status) && !info.hasErrors() && !out.empty()) return true;
  LowerAscii(domain, out);
  return false;
}

bool DomainMapping::Map(const icu::UnicodeString& domain, icu::UnicodeString& out) const {
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  idna_->nameToUnicode(domain, out, info, status);
  return U_SUCCESS(status) && !info.hasErrors();
}

}  // namespace tolvarix
