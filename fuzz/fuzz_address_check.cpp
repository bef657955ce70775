// The address checker on any bytes in several code pages: it never crashes, never takes a
// line with a control character, answers as its slow path does, and the mailbox form of
// an address it takes is an address whose form is itself.

#include <cstdint>
#include <string>

#include "common/platform/unicode_text.h"
#include "fuzz_support.h"
#include "tidy/mail/address_check.h"
#include "tidy/mail/mailbox_form.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const CodePage& page = fuzz::PickPage(selector);
  const AddressCheck check(page);
  const MailboxForm form(page);
  const AddressVerdict verdict = check.Judge(text);
  FUZZ_CHECK(verdict.reason == check.JudgeFully(text).reason);
  if (!IsAccepted(verdict.reason)) return 0;
  for (char32_t c : page.Decode(text)) {
    FUZZ_CHECK(!IsControlChar(c));
  }
  const std::string once = form.Of(text);
  FUZZ_CHECK(form.Of(once) == once);
  FUZZ_CHECK(IsAccepted(check.Judge(once).reason));
  return 0;
}
