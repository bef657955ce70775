#pragma once
// The window's command line: --version, --help, the toolkit's own options, and the source
// files to list (what a file manager's "Open with" hands over). Anything else is refused
// with a usage line, as command-line programs do.

#include <optional>
#include <string>
#include <vector>

namespace tolvarix {

struct WindowArguments {
  // Set when the program ends here: `message` goes to standard output for 0 (--version,
  // --help) and to standard error for 2 (a refused option).
  std::optional<int> exitStatus;
  std::string message;
  // The files named, made absolute, in their order; they replace the source list.
  std::vector<std::string> files;
};

// `args` without the program name. The toolkit's options (-platform NAME, -style NAME,
// -reverse, ...) pass for the toolkit to take; "--" ends the options.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args);

}  // namespace tolvarix
