/*
 * Builds the messages shown after an operation or before it starts, joining pieces of the text
 * source with counts and paths. Literals written here in UTF-8, and the system's reasons for
 * failed saves, are first converted to the code page, so that one message does not mix encodings.
 */
#include "tidy/report_forms.h"

#include "common/system_text.h"
#include "common/text_helpers.h"

namespace tolvarix {

std::string CountsReport(const ITextSource& texts, size_t outputCount, size_t inputCount) {
  return texts.GetText("Fisn1") + std::to_string(outputCount) + texts.GetText("Fisn2") +
         std::to_string(inputCount) + texts.GetText("Fisn3");
}

std::string PlainReport(const ITextSource& texts) { return texts.GetText("Fisn4"); }

std::string ExclusionReport(const ITextSource& texts, const CodePage& page, size_t outputCount,
                            size_t inputCount, size_t exclusionCount) {
  // Shares its first two pieces with CountsReport; the closing bracket and mark are a literal
  // here.
  return texts.GetText("Fisn1") + std::to_string(outputCount) + texts.GetText("Fisn2") +
         std::to_string(inputCount) + texts.GetText("Fisn5") + std::to_string(exclusionCount) +
         page.FromUtf8("]！");
}

std::string SaveErrorReport(const ITextSource& texts, const CodePage& page,
                            std::span<const FailedOutput> failures, size_t listed) {
  std::string message = texts.GetText("SaveErr");
  // With 5 failures and `listed` 3, three get a line each and the last line says that 2 more files
  // could not be saved.
  for (size_t i = 0; i < failures.size() && i < listed; ++i) {
    message += "\n" + failures[i].path + ": " + SystemTextToPage(failures[i].reason, page);
  }
  if (failures.size() > listed) {
    message += "\n" + page.FromUtf8("另有" + std::to_string(failures.size() - listed) +
                                    "个文件未能保存。");
  }
  return message;
}

std::string CheckPathsMessage(std::string_view sourceText, std::string_view outPath,
                              const ITextSource& texts) {
  // Empty means both fields are filled. Each complaint starts with a line break, so two stand on
  // separate lines and Trim takes off the leading one.
  std::string message;
  if (IsBlank(sourceText)) message += "\n" + texts.GetText("SAddrNull");
  if (IsBlank(outPath)) message += "\n" + texts.GetText("OAddrNull");
  if (message.empty()) return message;
  return std::string(Trim(message));
}

}  // namespace tolvarix
