#include "cli_operations.h"

#include <cstdio>

namespace tolvarix {

int ExitStatus(const OperationResult& result) {
  switch (result.outcome) {
    case Outcome::kDone:
      return 0;
    case Outcome::kWriteFailed:
      return 1;
    case Outcome::kRefused:
    case Outcome::kStopped:
      return 2;
  }
  return 2;
}

int UsageError(std::string_view message) {
  std::fprintf(stderr, "tolvarix-cli: %.*s\n", static_cast<int>(message.size()), message.data());
  return 2;
}

namespace {

int RunMerge(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host) {
  return ExitStatus(MergeOutput(inputs, texts, host));
}

constexpr CliOperation kOperations[] = {
    {"merge", "", "every address of every source, unchanged, in order", RunMerge},
};

}  // namespace

std::span<const CliOperation> CliOperations() { return kOperations; }

}  // namespace tolvarix
