#pragma once
// The operations the command line offers, each a thin call of the core function the
// window calls too.

#include <span>
#include <string_view>

#include "LangUnit/te_language.h"
#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "tidy/operation_frame.h"

namespace tolvarix {

struct CliOperation {
  std::string_view name;
  std::string_view usage;    // the options it takes, for --help
  std::string_view summary;  // one line for --help
  std::string_view details;  // what its option means, for --help; may be empty
  std::string_view option;   // the one operation option it accepts ("--size"); may be empty
  // Runs the operation; returns the exit status.
  int (*run)(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host);
};

std::span<const CliOperation> CliOperations();

// Refuses options that belong to another operation: the message on stderr, and 2.
// Returns 0 when the options fit the operation.
int CheckOperationOptions(const CliOptions& options, const CliOperation& operation);

// 0 when done, 1 when an output could not be written, 2 when refused.
int ExitStatus(const OperationResult& result);

// Prints "tolvarix-cli: MESSAGE" on stderr and returns 2, for refused command lines.
int UsageError(std::string_view message);

}  // namespace tolvarix
