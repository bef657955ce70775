#pragma once
// TPub: the one shared helper object. Message boxes go through the front end's
// IMessageHost; the text helpers are plain byte functions.

#include <string>
#include <string_view>

#include "common/message_host.h"

namespace tolvarix {

class TPub {
 public:
  // Shows an information box captioned with the application title.
  void ShowInfo(std::string_view text) const;
  // The same with details shown on request (IMessageHost::ShowDetailedInfo).
  void ShowInfo(std::string_view text, std::string_view details) const;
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

 private:
  IMessageHost* host_ = nullptr;
  std::string title_ = "Tolvarix";
};

// The one instance, created with the program's modules and released after the event loop.
extern TPub Pub;

}  // namespace tolvarix
