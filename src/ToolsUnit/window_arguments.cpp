/*
 * Sorts the command line into source files, toolkit options to let pass, and requests that end the
 * program. One scan from left to right does it: files gather in order, while --version, --help or
 * an unknown option returns at once with a status and a message, whatever follows. The two option
 * tables decide whether a dashed word is known and whether the next argument belongs to it.
 */
#include "ToolsUnit/window_arguments.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/version.h"

namespace tolvarix {

namespace {

constexpr std::string_view kUsage = "Usage: tolvarix [--version | --help] [FILE...]\n";

constexpr std::string_view kHelp =
    "\n"
    "Opens the Tolvarix window, which tidies lists of e-mail addresses kept in\n"
    "plain-text files, with the FILEs, if any, as its source list. The window needs a\n"
    "graphical session; for scripts, servers and very large lists use tolvarix-cli\n"
    "(tolvarix-cli --help).\n"
    "\n"
    "Files:\n"
    "  tools-setting.ini  the window's inputs, in $XDG_CONFIG_HOME/tolvarix/\n"
    "                     (~/.config/tolvarix/); beside the program only for a copy\n"
    "                     in a folder of the user's own outside the system folders\n"
    "  ToolsBig5.ini      a translation of the window's texts, read from the same place\n"
    "\n"
    "Options:\n"
    "  -h, --help         this text\n"
    "      --version      the program's version\n"
    "  The toolkit's options (-platform NAME, -style NAME, -reverse, ...) are its own.\n";

// The toolkit's command-line options, which it takes out of the arguments itself; it
// accepts them with one dash or two.
constexpr std::array<std::string_view, 15> kToolkitOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "title",         "name",       "visual"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"reverse", "widgetcount", "nograb",
                                                           "dograb", "sync"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Falls back to the path as given when the absolute one cannot be formed.
std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& args) {
  WindowArguments parsed;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or an empty argument is too short for an option and counts as a file, as does
    // everything after "--".
    if (!options || arg.size() < 2 || arg[0] != '-') {
      parsed.files.push_back(Absolute(arg));
      continue;
    }
    if (arg == "--") {
      options = false;
    } else if (arg == "--version") {
      parsed.exitStatus = 0;
      parsed.message = "tolvarix (Tolvarix) " + std::string(kVersion) + "\n";
      return parsed;
    } else if (arg == "--help" || arg == "-h") {
      parsed.exitStatus = 0;
      parsed.message = std::string(kUsage) + std::string(kHelp);
      return parsed;
    } else {
      std::string_view name(arg);
      name.remove_prefix(name.starts_with("--") ? 2 : 1);
      const size_t equals = name.find('=');
      // For "--style=fusion" name is "style=fusion" and bare is "style"; without "=" the count is
      // npos and bare is the whole name.
      const std::string_view bare = name.substr(0, equals);
      if (Contains(kToolkitOptionsWithValue, bare)) {
        // Skipping the value keeps it out of the file list: "-style fusion" takes two arguments,
        // "-style=fusion" one. If the value is missing, the loop just ends.
        if (equals == std::string_view::npos) ++i;  // its value follows
      } else if (!Contains(kToolkitFlags, name) && !name.starts_with("qmljsdebugger=")) {
        parsed.exitStatus = 2;
        parsed.message = "tolvarix: unrecognized option '" + arg + "'\n" + std::string(kUsage) +
                         "Try 'tolvarix --help' for more information.\n";
        return parsed;
      }
    }
  }
  return parsed;
}

}  // namespace tolvarix
