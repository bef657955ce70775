#pragma once
// The command line's arguments: tolvarix-cli OPERATION [options] -o OUTPUT SOURCE...

#include <optional>
#include <string>
#include <vector>

namespace tolvarix {

struct CliOptions {
  std::string operation;
  std::optional<std::string> output;
  std::vector<std::string> sources;
  std::optional<std::string> size;      // split
  std::optional<std::string> exclude;   // exclude
  std::optional<std::string> keywords;  // delete
  std::optional<std::string> suffix;    // append
  bool help = false;
  bool quiet = false;  // no progress on stderr
};

// Fills `options`; on a malformed command line returns false with `error` set.
bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error);

}  // namespace tolvarix
