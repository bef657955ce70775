#include "cli/cli_options.h"

#include <string_view>

namespace tolvarix {

bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error) {
  bool onlySources = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (onlySources || arg.empty() || arg[0] != '-' || arg == "-") {
      if (options.operation.empty() && !onlySources) {
        options.operation = std::string(arg);
      } else {
        options.sources.emplace_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      onlySources = true;
      if (options.operation.empty() && i + 1 < argc) options.operation = argv[++i];
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    // Options with a value, as "--name value" or "--name=value".
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = std::string(arg.substr(eq + 1));
    }
    std::optional<std::string>* slot = nullptr;
    if (name == "-o" || name == "--output") {
      slot = &options.output;
    } else if (name == "--size") {
      slot = &options.size;
    } else if (name == "--exclude") {
      slot = &options.exclude;
    } else if (name == "--keywords") {
      slot = &options.keywords;
    } else if (name == "--suffix") {
      slot = &options.suffix;
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
    if (inlineValue) {
      *slot = std::move(inlineValue);
    } else if (i + 1 < argc) {
      *slot = std::string(argv[++i]);
    } else {
      error = "option '" + std::string(arg) + "' needs a value";
      return false;
    }
  }
  return true;
}

}  // namespace tolvarix
