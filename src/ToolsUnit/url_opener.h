#pragma once
// Hands an address to the user's web browser. The window opens its links through this,
// so tests can see what would have been opened.

#include <string_view>

namespace tolvarix {

class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  // Fire and forget: a browser that cannot be started is not reported.
  virtual void Open(std::string_view url) = 0;
};

// The desktop's default browser (QDesktopServices).
class DesktopUrlOpener : public IUrlOpener {
 public:
  void Open(std::string_view url) override;
};

}  // namespace tolvarix
