#include "cli/cli_operations.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "tidy/operations.h"

namespace tolvarix {

int ExitStatus(const OperationResult& result) {
  switch (result.outcome) {
    case Outcome::kDone:
      return 0;
    case Outcome::kWriteFailed:
    case Outcome::kFailed:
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

constexpr std::int64_t kDefaultSplitSize = 200000;
constexpr std::string_view kDefaultSuffix = ",";

// A whole decimal number with an optional sign and nothing around it.
bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (text.front() == '-' && text.size() == 1)) {
    return false;
  }
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

int RunGroup(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts, CliHost& host) {
  return ExitStatus(GroupByDomain(inputs, texts, host));
}

int RunScramble(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts,
                CliHost& host) {
  return ExitStatus(ScrambleOutput(inputs, texts, host));
}

int RunMerge(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts, CliHost& host) {
  return ExitStatus(MergeOutput(inputs, texts, host));
}

int RunSplit(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host) {
  std::int64_t size = kDefaultSplitSize;
  if (options.size && !ParseWholeNumber(*options.size, size)) {
    return UsageError("--size needs a whole number of addresses per file, not '" + *options.size +
                      "'");
  }
  if (size < 1) {
    return UsageError("--size must be at least 1 address per file, not " + std::to_string(size));
  }
  return ExitStatus(SplitOutput(inputs, size, texts, host));
}

int RunDedupe(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts,
              CliHost& host) {
  return ExitStatus(DedupeOutput(inputs, texts, host));
}

int RunExclude(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
               CliHost& host) {
  return ExitStatus(ExcludeOutput(inputs, options.exclude.value_or(std::string()), texts, host));
}

int RunDelete(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
              CliHost& host) {
  return ExitStatus(
      DeleteByKeywordOutput(inputs, options.keywords.value_or(std::string()), texts, host));
}

int RunAppend(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
              CliHost& host) {
  const std::string suffix = options.suffix.value_or(std::string(kDefaultSuffix));
  // A line break or NUL in the suffix would cut every entry into two lines (or end the
  // text), so the file would no longer hold what the report counts.
  if (suffix.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return UsageError("the suffix must not hold a line break or NUL byte");
  }
  return ExitStatus(AppendSuffixOutput(inputs, suffix, texts, host));
}

// In the order of the window's rows.
constexpr CliOperation kOperations[] = {
    {"group", "", "addresses of one domain together (by the text after \"@\")", "", "", RunGroup},
    {"scramble", "", "every address sorted by its whole text", "", "", RunScramble},
    {"merge", "", "every address of every source, unchanged, in order", "", "", RunMerge},
    {"split", "[--size N]", "numbered files of N addresses each (OUTPUT names the series)",
     "addresses per file, a whole number of at least 1 (default 200000). The\n"
     "pieces are named after OUTPUT without its extension, numbered from 1, ending in\n"
     "\".txt\": -o mail/out.csv writes mail/out1.txt, mail/out2.txt, ...",
     "--size", RunSplit},
    {"dedupe", "", "sorted, every duplicate (ignoring letter case) dropped", "", "", RunDedupe},
    {"exclude", "--exclude FILE", "every address that FILE holds removed (ignoring case)",
     "the address file whose addresses are removed; required.", "--exclude", RunExclude},
    {"delete", "--keywords TEXT", "every address containing one of the keywords removed",
     "keywords separated by \",\", matched anywhere in the address with\n"
     "the letters a-z matched regardless of case; blanks around each are ignored.",
     "--keywords", RunDelete},
    {"append", "[--suffix TEXT]", "TEXT appended to every address",
     "appended exactly as given, blanks included (default \",\").", "--suffix", RunAppend},
};

}  // namespace

int CheckOperationOptions(const CliOptions& options, const CliOperation& operation) {
  const struct {
    std::string_view name;
    bool given;
  } operationOptions[] = {
      {"--size", options.size.has_value()},
      {"--exclude", options.exclude.has_value()},
      {"--keywords", options.keywords.has_value()},
      {"--suffix", options.suffix.has_value()},
  };
  for (const auto& o : operationOptions) {
    if (o.given && o.name != operation.option) {
      return UsageError("option '" + std::string(o.name) + "' does not belong to '" +
                        std::string(operation.name) + "' (see --help)");
    }
  }
  return 0;
}

std::span<const CliOperation> CliOperations() { return kOperations; }

}  // namespace tolvarix
