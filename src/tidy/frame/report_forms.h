#pragma once
// The completion report's three forms, built from the language table's texts.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/text_source.h"
#include "tidy/frame/failed_output.h"

namespace tolvarix {

// Fisn1 output Fisn2 input Fisn3.
std::string CountsReport(const ITextSource& texts, size_t outputCount, size_t inputCount);
// Fisn4 alone.
std::string PlainReport(const ITextSource& texts);
// Fisn1 output Fisn2 input Fisn5 exclusions "]！" (the last piece is fixed, in `page`).
std::string ExclusionReport(const ITextSource& texts, const CodePage& page, size_t outputCount,
                            size_t inputCount, size_t exclusionCount);
// SaveErr on its own line, then each output that could not be written on its own line:
// its path, ": " and the reason. After `listed` outputs one line counts the rest.
// `page` is the code page of the texts.
std::string SaveErrorReport(const ITextSource& texts, const CodePage& page,
                            std::span<const FailedOutput> failures, size_t listed);

// CheckPaths' message for the given source text and output path; empty when both are
// present. With both blank the source text comes first, on its own line.
std::string CheckPathsMessage(std::string_view sourceText, std::string_view outPath,
                              const ITextSource& texts);

}  // namespace tolvarix
