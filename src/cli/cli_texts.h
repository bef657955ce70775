#pragma once
// Every text the command line prints, in one table and one language per run: the main
// window's texts (the report, the refusals) and the command line's own, each of these in
// English and Chinese. A new message is a row of CliTexts() with both.

#include <span>
#include <string>
#include <string_view>

#include "LangUnit/te_language.h"
#include "LangUnit/text_language.h"
#include "common/system_locale.h"

namespace tolvarix {

struct CliText {
  std::string_view key;
  // Empty where the English is the system's own text (the C library's reasons, the safe
  // write's steps): an English run then shows that text as it comes.
  std::string_view english;
  std::string_view chinese;  // UTF-8; converted to the code page when registered
};

std::span<const CliText> CliTexts();

// The language of a run: that of the translation file where one is used (it translates
// the shipped English), otherwise the locale's.
TextLanguage CliLanguage(bool translationFileUsed);

// The run's table: the main window's texts and the command line's own in `language`,
// then the texts `translationFile` gives (a file that is missing or unreadable changes
// nothing).
TeLanguage CliTable(const SystemLocale& locale, TextLanguage language,
                    const std::string& translationFile);

// The keys of a stage's name and of an option's and an operation's help text.
std::string StageKey(std::string_view stage);
std::string OptionHelpKey(std::string_view option);
std::string OperationHelpKey(std::string_view operation);

}  // namespace tolvarix
