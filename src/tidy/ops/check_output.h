#pragma once
// `check`: every entry judged by the address checker. The addresses go to the output
// exactly as read, in order; every other entry goes to the removed file as
// "ENTRY<tab>REASON<tab>DETAIL". Streams like deletion by keyword.

#include <array>
#include <cstddef>

#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"
#include "tidy/mail/address_check.h"

namespace tolvarix {

// How many entries had each verdict (valid and address literals among them).
struct CheckCounts {
  std::array<size_t, kCheckReasons> byReason{};

  size_t Of(CheckReason reason) const { return byReason[static_cast<size_t>(reason)]; }
  size_t Refused() const;
};

// The counts go to `counts` when given, once the output is written.
OperationResult CheckOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                            CheckCounts* counts = nullptr);

// The refused entries by reason, in the reasons' order: "no-at 2, blank-around 1";
// empty when none was refused.
std::string RefusedByReason(const CheckCounts& counts);

}  // namespace tolvarix
