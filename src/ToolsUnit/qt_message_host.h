#pragma once
// The window's message boxes: Qt message boxes, modal to the whole application,
// captioned with the application title.

#include <string_view>

#include "common/message_host.h"

namespace tolvarix {

class QtMessageHost : public IMessageHost {
 public:
  // An information icon and one OK button.
  void ShowInfo(std::string_view text, std::string_view caption) override;
  // The details behind the box's "Show Details..." button.
  void ShowDetailedInfo(std::string_view text, std::string_view caption,
                        std::string_view details) override;
  // A question icon, Yes (the default) and No, no Cancel; true only for Yes.
  bool AskYesNo(std::string_view text, std::string_view caption) override;
};

}  // namespace tolvarix
