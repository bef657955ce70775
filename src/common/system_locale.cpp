#include "common/system_locale.h"

#include "common/ascii_collation.h"
#include "common/ascii_sort_keys.h"
#include "common/platform/code_page_name.h"
#include "common/text_sort_keys.h"

#include <cstdlib>
#include <mutex>

namespace tolvarix {
namespace {

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// "zh_CN.GBK@euro" -> language part "zh_CN", charset "GBK".
void SplitPosixName(std::string_view name, std::string& language, std::string& charset) {
  size_t at = name.find('@');
  std::string_view base = name.substr(0, at);
  size_t dot = base.find('.');
  language = std::string(base.substr(0, dot));
  charset = dot == std::string_view::npos ? std::string() : std::string(base.substr(dot + 1));
}

bool IsPosixLocale(const std::string& language) {
  return language.empty() || language == "C" || language == "POSIX";
}

std::string CharsetOf(std::string_view ctypeName) {
  return platform::LocaleCodePageName(ctypeName);
}

}  // namespace

// Tables derived from the collator, too costly to derive for every operation; each is
// made once, when first asked for, and shared by the copies of the locale.
struct SystemLocale::Derived {
  std::once_flag asciiOnce;
  std::unique_ptr<AsciiCollation> ascii;
  std::once_flag keysOnce;
  std::unique_ptr<AsciiSortKeys> keys;
  std::once_flag textOnce;
  std::unique_ptr<TextSortKeys> text;
};

const AsciiCollation& SystemLocale::AsciiWeights() const {
  std::call_once(derived_->asciiOnce,
                 [this] { derived_->ascii = std::make_unique<AsciiCollation>(collator_); });
  return *derived_->ascii;
}

const AsciiSortKeys& SystemLocale::AsciiKeys() const {
  std::call_once(derived_->keysOnce,
                 [this] { derived_->keys = std::make_unique<AsciiSortKeys>(*this); });
  return *derived_->keys;
}

const TextSortKeys& SystemLocale::TextKeys() const {
  std::call_once(derived_->textOnce,
                 [this] { derived_->text = std::make_unique<TextSortKeys>(*this); });
  return *derived_->text;
}

SystemLocale SystemLocale::FromNames(std::string_view collateName, std::string_view ctypeName) {
  SystemLocale result;
  result.codePage_ = CodePage::FromName(CharsetOf(ctypeName));
  std::string language, charset;
  SplitPosixName(collateName, language, charset);
  // ICU's POSIX collation is case-sensitive, so C and POSIX use the root collation.
  result.collationLocale_ = IsPosixLocale(language) ? std::string() : language;
  result.collator_ = Collation::ForLocale(result.collationLocale_);
  result.derived_ = std::make_shared<Derived>();
  return result;
}

SystemLocale SystemLocale::FromName(std::string_view posixName) {
  return FromNames(posixName, posixName);
}

SystemLocale SystemLocale::FromEnvironment() {
  std::string all = EnvValue("LC_ALL");
  std::string lang = EnvValue("LANG");
  std::string collate = EnvValue("LC_COLLATE");
  std::string ctype = EnvValue("LC_CTYPE");
  if (!all.empty()) collate = ctype = all;
  // Where the environment names no locale, the platform may know the user's own.
  if (collate.empty()) collate = lang.empty() ? UserCollationLocale() : lang;
  SystemLocale result = FromNames(collate, ctype.empty() ? lang : ctype);
  // A run's code page is the system's to say (on Windows the environment has no say).
  result.codePage_ = CodePage::FromName(platform::RunCodePageName(ctype.empty() ? lang : ctype));
  return result;
}

}  // namespace tolvarix
