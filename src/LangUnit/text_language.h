#pragma once
// The two languages the program's own texts are written in, and which one a run's
// environment asks for.

#include <string_view>

namespace tolvarix {

enum class TextLanguage { kChinese, kEnglish };

// The language of the messages, read as gettext reads it: the locale `messagesLocale`
// (LC_ALL, else LC_MESSAGES, else LANG) and, unless that is C or POSIX, the first entry
// of `languageList` (LANGUAGE, entries separated by ":") that is Chinese or English.
// Chinese for "zh...", English for every other language.
TextLanguage MessageLanguage(std::string_view messagesLocale, std::string_view languageList);
TextLanguage MessageLanguageFromEnvironment();

}  // namespace tolvarix
