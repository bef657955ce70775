#pragma once
// The keys of a list, for engines that tidy lists too large for one machine: each entry
// with the hex of the exact key that the comparison orders and compares by. Two entries
// compare equal exactly when their keys are equal, and keys in byte order (as hex text in
// the C locale) stand in the order of their entries.

#include <string>
#include <string_view>

#include "common/system_locale.h"
#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

// The key of `entry` as lower-case hex, appended to `out`.
void AppendEntryKeyHex(std::string_view entry, const SystemLocale& locale, std::string& out);

// Writes every gathered entry, in gathered order, as "KEYHEX<tab>ENTRY" and CR LF to the
// output path, with the counts report.
OperationResult KeysOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host);

}  // namespace tolvarix
