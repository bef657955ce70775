#pragma once
// The eight tidying operations, each run through the operation frame. The window's
// button handlers and the command line's subcommands call exactly these.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tidy/frame/operation_frame.h"
#include "tidy/ops/split_names.h"

namespace tolvarix {

// 1. Addresses of one domain together: sorted by the folded text after the first "@".
OperationResult GroupByDomain(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host);
// 2. Sorted by the whole address.
OperationResult ScrambleOutput(const FrameInputs& inputs, const ITextSource& texts,
                               FrameHost& host);
// 3. Every entry of every readable source, unchanged, in order.
OperationResult MergeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host);
// 4. Pieces of `splitSize` entries in numbered ".txt" files named after the output path.
//    A size below 1 stops silently (Outcome::kStopped). `written`, when given, learns
//    which pieces were written and which of an earlier run are left after them.
OperationResult SplitOutput(const FrameInputs& inputs, std::int64_t splitSize,
                            const ITextSource& texts, FrameHost& host,
                            const SplitSettings& settings = {}, SplitWritten* written = nullptr);
// 5. Sorted, every entry equal to the last kept dropped.
OperationResult DedupeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host);
// 6. Every entry that the exclusion file holds removed. `exceptFile` is the box's text.
OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host);
//    With several exclusion files, an entry that any of them holds is removed; the report
//    counts the entries of all of them.
OperationResult ExcludeOutput(const FrameInputs& inputs, std::span<const std::string> exceptFiles,
                              const ITextSource& texts, FrameHost& host);
// 7. Every entry containing one of the comma-separated keywords removed. The normalised
//    keyword text goes back through host.KeywordsNormalised.
OperationResult DeleteByKeywordOutput(const FrameInputs& inputs, std::string_view keywordText,
                                      const ITextSource& texts, FrameHost& host);
// 8. `suffix` appended to every entry.
OperationResult AppendSuffixOutput(const FrameInputs& inputs, std::string_view suffix,
                                   const ITextSource& texts, FrameHost& host);

}  // namespace tolvarix
