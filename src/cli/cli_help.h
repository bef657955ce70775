#pragma once
// The texts the command line prints about itself: --help, --version and the short usage
// of a bare call, in the words of the run's table.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/system_locale.h"
#include "common/text_source.h"

namespace tolvarix {

// The full help on stdout; `locale` is the one the operations would use.
void PrintHelp(const SystemLocale& locale, const ITextSource& texts);
// The GNU form: program and version, copyright, licence, no warranty.
void PrintVersion(const CodePage& page, const ITextSource& texts);
// The two usage lines and the hint to --help, on stderr.
void PrintShortUsage(const ITextSource& texts);

// `text` (UTF-8) cut into lines that end before column 80: at blanks, and between Chinese
// characters but not before a closing mark. The first line follows `lead`, the others
// are indented by `indent` blanks. Every line ends in "\n".
std::string WrapText(std::string lead, std::string_view text, size_t indent);

}  // namespace tolvarix
