#pragma once
// The front end's side of the two message boxes. The window implements it with Qt
// message boxes, the command line with its streams, tests with a recorder.

#include <string_view>

namespace tolvarix {

class IMessageHost {
 public:
  virtual ~IMessageHost() = default;
  // An information box with one OK button; returns when it is closed.
  virtual void ShowInfo(std::string_view text, std::string_view caption) = 0;
  // An information box whose `details` (the files an operation skipped or could not
  // write) are shown on request below the text; without details, the plain box.
  virtual void ShowDetailedInfo(std::string_view text, std::string_view caption,
                                std::string_view /*details*/) {
    ShowInfo(text, caption);
  }
  // A Yes/No question; true only for an explicit Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
};

}  // namespace tolvarix
