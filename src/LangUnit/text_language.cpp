#include "LangUnit/text_language.h"

#include <cstdlib>
#include <string>

#include "common/platform/user_language.h"

namespace tolvarix {
namespace {

// The language part of a locale name: "zh_CN.GBK@x" -> "zh".
std::string_view LanguagePart(std::string_view name) {
  return name.substr(0, name.find_first_of("_.@"));
}

bool IsPosix(std::string_view name) {
  const std::string_view language = LanguagePart(name);
  return language.empty() || language == "C" || language == "POSIX";
}

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

TextLanguage MessageLanguage(std::string_view messagesLocale, std::string_view languageList) {
  if (IsPosix(messagesLocale)) return TextLanguage::kEnglish;
  // LANGUAGE lists the languages in the order preferred; one the program has no texts
  // in gives way to the next.
  while (!languageList.empty()) {
    const size_t colon = std::min(languageList.find(':'), languageList.size());
    const std::string_view language = LanguagePart(languageList.substr(0, colon));
    if (language == "zh") return TextLanguage::kChinese;
    if (language == "en") return TextLanguage::kEnglish;
    languageList.remove_prefix(std::min(colon + 1, languageList.size()));
  }
  return LanguagePart(messagesLocale) == "zh" ? TextLanguage::kChinese : TextLanguage::kEnglish;
}

TextLanguage MessageLanguageFromEnvironment() {
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Environment(name);
    if (!locale.empty()) break;
  }
  // None set (as on Windows, where the system keeps the user's language itself).
  const std::string user = locale.empty() ? platform::UserLanguageName() : std::string();
  if (locale.empty()) locale = user;
  return MessageLanguage(locale, Environment("LANGUAGE"));
}

}  // namespace tolvarix
