#pragma once

#include <string>

namespace tolvarix {

// An output that could not be written, and why, in the words of the safe write.
struct FailedOutput {
  std::string path;
  std::string reason;

  bool operator==(const FailedOutput&) const = default;
};

}  // namespace tolvarix
