#pragma once
// `extract`: the addresses each entry holds, one a line, exactly as written inside it
// (AddressExtractor). An entry that gives none, or holds a broken address, goes to the
// invalid file (the inputs' removedPath) as "ENTRY<tab>REASON<tab>FRAGMENT", so that every
// entry read is either in the output or there. Streams like deletion by keyword.

#include <string>

#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

struct ExtractSettings {
  // Empty: every line is an entry. Else the sources are CSV and the addresses are taken
  // from this column only: its number from 1, or its name in each source's header row.
  std::string column;
  char delimiter = ',';
};

// The input count is the entries (lines, or CSV rows below the header) read; the output
// count the addresses written.
OperationResult ExtractOutput(const FrameInputs& inputs, const ExtractSettings& settings,
                              const ITextSource& texts, FrameHost& host);

}  // namespace tolvarix
