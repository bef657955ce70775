#pragma once
// TPub: the one shared helper object. Message boxes go through the front end's
// IMessageHost; the text helpers are plain byte functions.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/message_host.h"
#include "common/system_locale.h"
#include "common/temporary_files.h"

namespace tolvarix {

class TPub {
 public:
  // Shows an information box captioned with the application title.
  void ShowInfo(std::string_view text) const;
  // Asks a Yes/No question; true only when the user answered Yes.
  bool AskYesNo(std::string_view text) const;

  // Path followed by one "\" unless it is empty or already ends in the byte 0x5C.
  static std::string IncludeBackslash(std::string_view path);
  // The text after the first byte-exact occurrence of `separator`; the whole text when
  // there is none.
  static std::string TextAfter(std::string_view text, std::string_view separator);
  // The text before the first byte-exact occurrence of `separator`; the whole text when
  // there is none.
  static std::string TextBefore(std::string_view text, std::string_view separator);

  // The front end installs its message boxes and title at start; null restores the
  // fallback that writes to the standard streams.
  void SetMessageHost(IMessageHost* host) { host_ = host; }
  void SetApplicationTitle(std::string title) { title_ = std::move(title); }
  const std::string& ApplicationTitle() const { return title_; }

  // The user's locale, read from the environment on first use.
  const SystemLocale& Locale() const;
  // Tests and the front ends may fix the locale; call before any comparison runs.
  void SetLocale(SystemLocale locale);

  // The temporary files of the safe writes under way.
  TemporaryFiles& Temporaries() { return temporaries_; }

 private:
  IMessageHost* host_ = nullptr;
  std::string title_ = "Tolvarix";
  mutable std::once_flag localeOnce_;
  mutable std::optional<SystemLocale> locale_;
  TemporaryFiles temporaries_;
};

// The one instance, created with the program's modules and released after the event loop.
extern TPub Pub;

}  // namespace tolvarix
