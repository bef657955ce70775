#pragma once
// The operations the command line offers, each a thin call of the core function the
// window calls too. A new subcommand is one row of CliOperations() and its run function;
// its options are rows of CliOptionTable().

#include <span>
#include <string_view>

#include "LangUnit/te_language.h"
#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "tidy/frame/operation_frame.h"

namespace tolvarix {

struct CliOperation {
  std::string_view name;
  std::string_view usage;    // its own options, for --help ("--exclude FILE...")
  std::string_view summary;  // one line for --help
  // Runs the operation; returns the exit status.
  int (*run)(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host);
};

std::span<const CliOperation> CliOperations();
const CliOperation* FindCliOperation(std::string_view name);

// Refuses options that belong to another operation and values no operation could use:
// the message on stderr, and 2. Returns 0 when the options fit the operation.
int CheckOperationOptions(const CliOptions& options, const CliOperation& operation,
                          const ITextSource& texts);

// 0 when done, 1 when a file could not be read or written, 2 when refused.
int ExitStatus(const OperationResult& result);

// Prints "tolvarix-cli: MESSAGE" and the hint to --help on stderr and returns 2, for
// refused command lines: the text of `key` in `texts` with `args` filled in (a message
// is a row of CliTexts() in both languages), or a `message` worded already. The form
// without `texts` is English only.
int UsageError(const ITextSource& texts, std::string_view key,
               std::initializer_list<std::string_view> args = {});
int UsageMessage(const ITextSource& texts, std::string_view message);
int UsageError(std::string_view message);

// A whole decimal number with an optional sign and nothing around it.
bool ParseWholeNumber(std::string_view text, std::int64_t& value);

}  // namespace tolvarix
