// The mailbox form of any bytes in several code pages: it never crashes, the form of a
// form is itself, and an entry is always the same mailbox as its form.

#include <cstdint>
#include <string>

#include "common/compare_no_case.h"
#include "fuzz_support.h"
#include "tidy/mail/mailbox_form.h"

using namespace tolvarix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const SystemLocale& locale = fuzz::PickLocale(selector);
  const MailboxForm form(locale.Page());
  std::string buffer;
  const std::string once(form.Of(text, buffer));
  std::string again;
  FUZZ_CHECK(form.Of(once, again) == once);
  FUZZ_CHECK(CompareNoCase(once, form.Of(text, buffer), locale) == 0);
  if (IsOwnMailboxForm(text)) FUZZ_CHECK(once == text);
  return 0;
}
