#pragma once
// The command line's arguments, parsed the way getopt_long does it:
//   tolvarix-cli OPERATION [OPTION]... SOURCE...
// Every option is one row of CliOptionTable(); a new option is a new row there and a
// look-up by its long name where it is used.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_source.h"

namespace tolvarix {

struct CliOptionRow {
  std::string_view name;   // the long name without "--"
  char shortName;          // 0 when it has none
  std::string_view value;  // the value's name in --help ("FILE"); empty for a flag
  bool repeatable;         // may be given several times (each value kept)
  // The operations that take it, separated by blanks; empty for every operation.
  std::string_view operations;
  std::string_view help;  // for --help, which wraps it at blanks
};

std::span<const CliOptionRow> CliOptionTable();

class CliOptions {
 public:
  std::string operation;
  std::vector<std::string> sources;

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The value of a single-valued option, if given.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value of a repeatable option, in the order given.
  std::span<const std::string> Values(std::string_view name) const;
  // The long names of the options given, in their first order.
  std::vector<std::string_view> Given() const;

  // For the parser: records one occurrence; false when a single-valued option repeats.
  bool Add(const CliOptionRow& row, std::string value);

 private:
  const std::vector<std::string>* Find(std::string_view name) const;
  std::vector<std::pair<std::string_view, std::vector<std::string>>> values_;
};

// Fills `options` from argv (which getopt_long may reorder); on a malformed command line
// returns false with `error` set to a one-line reason in the words of `texts`.
bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error,
                     const ITextSource& texts);

// True when `row` may be given to `operation`.
bool OptionFits(const CliOptionRow& row, std::string_view operation);

}  // namespace tolvarix
