/*
 * Converts between named encodings and Unicode through ICU, opening converters by name and closing
 * them by ownership. Decoding proves each character by encoding it back, while whole texts are
 * encoded in a single call. Streams go from one encoding to another through a UTF-16 pivot whose
 * state lives on between pieces, so pieces must be fed in order.
 */
#include "common/platform/code_page_conversion.h"

#include <algorithm>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

namespace tolvarix {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The converter ICU knows by `name`, or null when it knows none.
ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return cnv;
}

// 0xFF becomes U+DCFF, so the original byte can be had again by subtracting 0xDC00.
constexpr char32_t Escape(unsigned char b) { return 0xDC00 + b; }

}  // namespace

bool IsKnownEncoding(const std::string& name) {
  return !name.empty() && OpenConverter(name) != nullptr;
}

void DecodeExactly(const std::string& name, std::string_view bytes, std::u32string& out) {
  // Two converters, because `back` is reset for each character while `cnv` keeps its state along
  // the bytes.
  ConverterPtr cnv = OpenConverter(name);
  ConverterPtr back = OpenConverter(name);
  if (!cnv || !back) {
    for (char c : bytes) out += Escape(static_cast<unsigned char>(c));
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Makes ICU report invalid bytes as an error instead of handing out a substitute character.
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const char* src = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  while (src < end) {
    const char* start = src;
    status = U_ZERO_ERROR;
    UChar32 c = ucnv_getNextUChar(cnv.get(), &src, end, &status);
    bool ok = U_SUCCESS(status) && src > start;
    if (ok) {
      UChar units[2];
      int32_t nunits = 0;
      U16_APPEND_UNSAFE(units, nunits, c);
      char buf[16];
      UErrorCode st2 = U_ZERO_ERROR;
      ucnv_reset(back.get());
      int32_t len = ucnv_fromUChars(back.get(), buf, sizeof buf, units, nunits, &st2);
      // The length is compared first, so that std::equal stays within both the buffer and the
      // bytes just read.
      ok = U_SUCCESS(st2) && len == src - start && std::equal(buf, buf + len, start);
    }
    if (ok) {
      out += static_cast<char32_t>(c);
    } else {
      // ICU may have consumed several bytes before failing, so its state is dropped and only one
      // byte is escaped. In UTF-8, E4 41 gives U+DCE4 and then "A".
      ucnv_reset(cnv.get());
      src = start + 1;
      out += Escape(static_cast<unsigned char>(*start));
    }
  }
}

bool EncodeText(const std::string& name, std::u16string_view text, bool exact, std::string& out) {
  ConverterPtr cnv = OpenConverter(name);
  if (!cnv) return false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv.get(),
                        exact ? UCNV_FROM_U_CALLBACK_STOP : UCNV_FROM_U_CALLBACK_SUBSTITUTE,
                        nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  // Four bytes per UTF-16 unit and four spare: 3 units get 16 bytes. An encoding that needed more
  // would end in the failure below.
  out.assign(text.size() * 4 + 4, '\0');
  const int32_t len = ucnv_fromUChars(cnv.get(), out.data(), static_cast<int32_t>(out.size()),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(len));
  return true;
}

// Converts through ICU's pivot, as the bytes come.
struct EncodingConversion::State {
  static constexpr size_t kPivot = 1024;
  ConverterPtr from;
  ConverterPtr to;
  char buffer[1 << 16];
  UChar pivot[kPivot];
  // Both positions outlast a call: units between them are converted but not yet written out.
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  bool first = true;
};

EncodingConversion::EncodingConversion(Key) : state_(std::make_unique<State>()) {}
EncodingConversion::~EncodingConversion() = default;

std::unique_ptr<EncodingConversion> EncodingConversion::Open(const std::string& from,
                                                             const std::string& to) {
  ConverterPtr source = OpenConverter(from);
  ConverterPtr target = OpenConverter(to);
  if (!source || !target) return nullptr;
  auto conversion = std::make_unique<EncodingConversion>(Key{});
  conversion->state_->from = std::move(source);
  conversion->state_->to = std::move(target);
  return conversion;
}

void EncodingConversion::Feed(std::string_view bytes, bool last, std::string& out) {
  State& s = *state_;
  const char* in = bytes.data();
  const char* const inEnd = in + bytes.size();
  // Each round writes at most 64 KiB; `in` and the pivot positions advance, so the next one
  // resumes where the buffer filled up.
  for (;;) {
    char* target = s.buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(s.to.get(), s.from.get(), &target, s.buffer + sizeof s.buffer, &in, inEnd,
                   s.pivot, &s.pivotSource, &s.pivotTarget, s.pivot + State::kPivot,
                   static_cast<UBool>(s.first ? 1 : 0), static_cast<UBool>(last ? 1 : 0), &status);
    // A reset on any later call would lose a character cut between pieces.
    s.first = false;
    out.append(s.buffer, static_cast<size_t>(target - s.buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
}

}  // namespace tolvarix
