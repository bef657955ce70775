/*
 * Binds each subcommand name to a run function and turns how the run ended into an exit status.
 * The caller looks a row up with FindCliOperation, passes the parsed options through
 * CheckOperationOptions, and then calls the row's run. A run function tests the values of its own
 * options before it calls the core function, so a refused command line returns 2 before the core
 * has touched a source. What the core reports comes back as an OperationResult, which Finish and
 * ExitStatus reduce to 0, 1 or 2.
 */
#include "cli/cli_operations.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "cli/terminal_text.h"
#include "common/memory_budget.h"
#include "tidy/list/source_encoding.h"
#include "tidy/ops/check_output.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/ops/extract_output.h"
#include "tidy/ops/hash_output.h"
#include "tidy/ops/keys_output.h"
#include "tidy/ops/list_stats.h"
#include "tidy/ops/operations.h"

namespace tolvarix {

// The switch has no default, so a new Outcome needs a case of its own here; without one it would
// leave with the status of a refusal.
int ExitStatus(const OperationResult& result) {
  switch (result.outcome) {
    case Outcome::kDone:
      return 0;
    case Outcome::kWriteFailed:
    case Outcome::kFailed:
    case Outcome::kReadFailed:
      return 1;
    case Outcome::kRefused:
    case Outcome::kStopped:
      return 2;
  }
  // Reached only when the outcome is none of the values named above.
  return 2;
}

int UsageError(std::string_view message) {
  PutText(stderr, "tolvarix-cli: " + std::string(message) + " (try 'tolvarix-cli --help')\n");
  return 2;
}

int UsageMessage(const ITextSource& texts, std::string_view message) {
  PutText(stderr, "tolvarix-cli: " + FillIn(texts.GetText("CliTryHelp"), {message}) + "\n");
  return 2;
}

// Fills in twice: first `args` into the text of `key`, then that whole sentence into CliTryHelp,
// so the table decides how the hint to --help is joined on.
int UsageError(const ITextSource& texts, std::string_view key,
               std::initializer_list<std::string_view> args) {
  return UsageMessage(texts, FillIn(texts.GetText(key), args));
}

// On false, `value` keeps what it held before, so a caller may preset a default. "+5" gives 5 and
// "-3" gives -3, while "", "+" and "5k" give false.
bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
  // One sign at most, then digits only: "+-2", "--2" and " 2" are not numbers.
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  // from_chars takes "-" but not "+".
  if (text.starts_with('+')) text.remove_prefix(1);
  const char* end = text.data() + text.size();
  // Only digits are left by now, so what can still fail is the range: 9223372036854775808 is one
  // more than the type holds and ends in an error.
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

namespace {

// The exit status, after a last word when an unreadable input ended the run.
int Finish(const OperationResult& result, CliHost& host) {
  // Runs after the core function has returned, so this line stands below the host's messages about
  // the inputs that failed.
  if (result.outcome == Outcome::kReadFailed) {
    host.Say(host.Text("CliNothingWritten"));
  }
  return ExitStatus(result);
}

// The help text of --size in the option table states this number too; change both together.
constexpr std::int64_t kDefaultSplitSize = 200000;
constexpr std::string_view kDefaultSuffix = ",";

// The options go unused, but the parameter has to stay: each run function must match the pointer
// type in CliOperation.
int RunGroup(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts, CliHost& host) {
  return Finish(GroupByDomain(inputs, texts, host), host);
}

int RunScramble(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts,
                CliHost& host) {
  return Finish(ScrambleOutput(inputs, texts, host), host);
}

int RunMerge(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts, CliHost& host) {
  return Finish(MergeOutput(inputs, texts, host), host);
}

// The pieces from `first` to `last`, in the run's language.
std::string Range(const CliHost& host, const std::string& first, const std::string& last,
                  std::uint64_t count) {
  // A single piece is named by itself and `last` is ignored. With a count of 3, "out1.txt" and
  // "out3.txt" go into the table's wording for a range.
  return count == 1 ? first : host.Text("CliPieceRange", {first, last});
}

// Checks the size, then the digits, then the output, and reports the first that fails. Only then
// does the core run, and up to two notices about pieces follow it.
int RunSplit(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host) {
  std::int64_t size = kDefaultSplitSize;
  const std::optional<std::string> given = options.Value("size");
  // The parser is called only when --size was given; otherwise `size` still holds the default.
  if (given && !ParseWholeNumber(*given, size)) {
    return UsageError(texts, "CliSizeNotNumber", {*given});
  }
  // Zero and negative numbers do parse, so "--size 0" gets this message and "--size abc" the one
  // above.
  if (size < 1) return UsageError(texts, "CliSizeTooSmall", {std::to_string(size)});
  SplitSettings settings;
  if (const std::optional<std::string> digits = options.Value("digits")) {
    std::int64_t n = 0;
    // The bounds are tested on the signed number, before the cast below; a negative one would
    // otherwise become a huge unsigned width.
    if (!ParseWholeNumber(*digits, n) || n < 1 || n > 20) {
      return UsageError(texts, "CliDigitsBad", {*digits});
    }
    settings.digits = static_cast<unsigned>(n);
  }
  // The pieces are files named after OUTPUT; there is no series on standard output.
  if (!options.Has("output")) return UsageError(texts, "CliSplitNeedsOutput");
  // "-o -" counts as a given output and passes the check above, so standard output has to be ruled
  // out by its path as well.
  if (inputs.IsStandardOutput(inputs.outPath)) return UsageError(texts, "CliSplitToStdout");
  SplitWritten written;
  const OperationResult result = SplitOutput(inputs, size, texts, host, settings, &written);
  // The pieces beside the report line: on stderr, as -q keeps quiet on success.
  if (result.outcome == Outcome::kDone && written.count > 0 && !options.Has("quiet")) {
    host.Say(host.Text(
        written.count == 1 ? "CliSplitOnePiece" : "CliSplitPieces",
        {std::to_string(written.count), Range(host, written.first, written.last, written.count)}));
  }
  // Unlike the notice above, this one ignores -q and also follows a failed write.
  if ((result.outcome == Outcome::kDone || result.outcome == Outcome::kWriteFailed) &&
      written.leftCount > 0) {
    host.Say(host.Text(written.leftCount == 1 ? "CliSplitLeftOne" : "CliSplitLeft",
                       {Range(host, written.leftFirst, written.leftLast, written.leftCount)}));
  }
  return Finish(result, host);
}

int RunDedupe(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts,
              CliHost& host) {
  return Finish(DedupeOutput(inputs, texts, host), host);
}

// The --hash-form value; false for one that is neither.
bool HashFormOf(const CliOptions& options, HashForm& form) {
  // `form` is set in either case, to kSender for an unknown word too, so the caller has to look at
  // the return value. Without the option the result is kSender and true.
  const std::string given = options.Value("hash-form").value_or("sender");
  form = given == "exact" ? HashForm::kExact : HashForm::kSender;
  return given == "exact" || given == "sender";
}

int RunExclude(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
               CliHost& host) {
  ExclusionRules rules;
  // The options hand out a view of their stored strings; the rules get vectors of their own, empty
  // for an option that was not given.
  auto values = [&](std::string_view name) {
    const std::span<const std::string> given = options.Values(name);
    return std::vector<std::string>(given.begin(), given.end());
  };
  rules.addressFiles = values("exclude");
  rules.hashedFiles = values("exclude-hashed");
  rules.domainFiles = values("exclude-domains");
  if (!HashFormOf(options, rules.hashForm)) return UsageError(texts, "CliBadHashForm");
  // The form matters only for comparing digests, so giving it without a hashed list is refused.
  // Has is needed because HashFormOf has already put the default in place of a missing option.
  if (options.Has("hash-form") && rules.hashedFiles.empty()) {
    return UsageError(texts, "CliHashFormAlone");
  }
  return Finish(ExcludeOutput(inputs, rules, texts, host), host);
}

int RunHash(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
            CliHost& host) {
  const std::optional<std::string> name = options.Value("algorithm");
  if (!name) return UsageError(texts, "CliNoAlgorithm");
  const std::optional<DigestAlgorithm> algorithm = DigestByName(*name);
  if (!algorithm) return UsageError(texts, "CliBadAlgorithm", {*name});
  // Left without a value here; HashFormOf assigns it before anything reads it.
  HashForm form;
  if (!HashFormOf(options, form)) return UsageError(texts, "CliBadHashForm");
  return Finish(HashOutput(inputs, *algorithm, form, texts, host), host);
}

int RunDelete(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
              CliHost& host) {
  // The window's empty box removes nothing; on the command line a forgotten --keywords
  // is a mistake, not a request for a copy.
  const std::optional<std::string> keywords = options.Value("keywords");
  // Only a missing option is refused. An empty --keywords value is still a value and goes on to
  // the core.
  if (!keywords) return UsageError(texts, "CliDeleteNeedsKeywords");
  return Finish(DeleteByKeywordOutput(inputs, *keywords, texts, host), host);
}

int RunAppend(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
              CliHost& host) {
  // The default stands in for a missing option only; an explicit empty --suffix stays empty.
  const std::string suffix = options.Value("suffix").value_or(std::string(kDefaultSuffix));
  // A line break or NUL in the suffix would cut every entry into two lines (or end the
  // text), so the file would no longer hold what the report counts.
  if (suffix.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return UsageError(texts, "CliSuffixLineBreak");
  }
  return Finish(AppendSuffixOutput(inputs, suffix, texts, host), host);
}

int RunStats(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host) {
  // The report is printed straight to standard output below, so an output file would have no
  // effect.
  if (options.Has("output")) return UsageError(texts, "CliStatsNoOutput");
  const std::string format = options.Value("format").value_or("text");
  if (format != "text" && format != "csv" && format != "json") {
    return UsageError(texts, "CliBadFormat", {format});
  }
  ListStats stats;
  const OperationResult result = ListStatsOf(inputs, texts, host, stats);
  // Any end but kDone leaves here, so no report is printed from counts that may be incomplete.
  if (result.outcome != Outcome::kDone) return Finish(result, host);
  // The CSV form takes the counts alone; the other two are also given the locale's character set,
  // and the text form the table for its wording.
  const std::string report = format == "csv" ? StatsCsv(stats)
                             : format == "json"
                                 ? StatsJson(stats, inputs.context.locale.Page())
                                 : StatsText(stats, inputs.context.locale.Page(), texts);
  // The core has finished with kDone by now, so a failed write of the report must set the status
  // itself: 1, as for any file that could not be written.
  if (!PutText(stdout, report)) {
    host.Say(host.Text("CliStatsUnwritten"));
    return 1;
  }
  return 0;
}

int RunKeys(const CliOptions&, const FrameInputs& inputs, const TeLanguage& texts, CliHost& host) {
  return Finish(KeysOutput(inputs, texts, host), host);
}

int RunCheck(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
             CliHost& host) {
  // The inputs are const and shared with the caller, so the path for the refused entries is set on
  // a copy. It is empty when --invalid was not given.
  FrameInputs checked = inputs;
  checked.removedPath = options.Value("invalid").value_or(std::string());
  CheckCounts counts;
  const OperationResult result = CheckOutput(checked, texts, host, &counts);
  // The summary is composed only after a complete run; a failed one goes straight to Finish.
  if (result.outcome == Outcome::kDone) {
    const size_t refused = counts.Refused();
    std::string line = refused == 0 ? host.Text("CliCheckNone")
                                    : host.Text("CliCheckRefused",
                                                {std::to_string(refused), RefusedByReason(counts)});
    // Wraps the line made so far instead of adding a second one. With nothing refused and 2
    // literals, the CliCheckNone text becomes the first argument of CliCheckLiterals and "2" the
    // second.
    if (const size_t literals = counts.Of(CheckReason::kAddressLiteral); literals != 0) {
      line = host.Text("CliCheckLiterals", {line, std::to_string(literals)});
    }
    // Goes through ShowInfo, the host's way for report lines, and not through Say, which would put
    // it on stderr in every case.
    host.ShowInfo(line);
  }
  return Finish(result, host);
}

int RunExtract(const CliOptions& options, const FrameInputs& inputs, const TeLanguage& texts,
               CliHost& host) {
  FrameInputs extracting = inputs;
  extracting.removedPath = options.Value("invalid").value_or(std::string());
  ExtractSettings settings;
  settings.column = options.Value("column").value_or(std::string());
  // Once in the settings, an empty column looks the same as none given, so it is refused while Has
  // can still tell them apart. Columns count from 1, so "0" names none.
  if (options.Has("column") && (settings.column.empty() || settings.column == "0")) {
    return UsageError(texts, "CliBadColumn");
  }
  if (const std::optional<std::string> delimiter = options.Value("delimiter")) {
    // A delimiter means something only when the sources are read as CSV, which --column asks for.
    if (!options.Has("column")) return UsageError(texts, "CliDelimiterAlone");
    if (*delimiter == "tab") {
      settings.delimiter = '\t';
    } else if (delimiter->size() == 1 && *delimiter != "\"" && *delimiter != "\r" &&
               *delimiter != "\n") {
      settings.delimiter = (*delimiter)[0];
    } else {
      // Taken by an empty value, by a quote or a line break, which have their own meaning in CSV,
      // and by anything longer than one byte. A character that takes two bytes in UTF-8 is
      // therefore refused, while ";" is accepted.
      return UsageError(texts, "CliBadDelimiter", {*delimiter});
    }
  }
  return Finish(ExtractOutput(extracting, settings, texts, host), host);
}

// In the order of the window's rows, then the command line's own.
constexpr CliOperation kOperations[] = {
    {"group", "", "the addresses of one domain (after \"@\") together", RunGroup},
    {"scramble", "", "sorted by the whole address", RunScramble},
    {"merge", "", "every source's addresses, unchanged, in order", RunMerge},
    {"split", "[--size N] [--digits N]", "numbered files of N addresses, named after OUTPUT",
     RunSplit},
    {"dedupe", "", "sorted, duplicates (in any letter case) dropped", RunDedupe},
    {"exclude", "--exclude[-hashed|-domains] FILE...",
     "the addresses a FILE holds (any case), or its digests or domain rules match, removed",
     RunExclude},
    {"delete", "--keywords TEXT", "the addresses holding a keyword removed", RunDelete},
    {"append", "[--suffix TEXT]", "TEXT appended to every address", RunAppend},
    {"stats", "[--format text|csv|json]", "a report on what the sources hold, on stdout", RunStats},
    {"keys", "", "each address after the hex of its comparison key (docs/SCALE.md)", RunKeys},
    {"check", "[--invalid FILE]", "the entries that are addresses, unchanged, in order", RunCheck},
    {"hash", "--algorithm NAME", "each address's digest in hex, for a hashed suppression list",
     RunHash},
    {"extract", "[--column N|NAME] [--invalid FILE]",
     "the addresses each line (or CSV field) holds, one a line, as written", RunExtract},
};

}  // namespace

// The table is a constant with static lifetime, so the span and pointers to its rows stay valid
// for the whole run.
std::span<const CliOperation> CliOperations() { return kOperations; }

// Names must match in full: "dedupe" is found, "ded" gives nullptr. The caller has to test for
// that before using the row.
const CliOperation* FindCliOperation(std::string_view name) {
  for (const CliOperation& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

namespace {

// The sorting operations' memory and temporary folder.
int CheckSortOptions(const CliOptions& options, const ITextSource& texts) {
  if (const std::optional<std::string> memory = options.Value("memory")) {
    // Only tests that the size can be parsed; the parsed number is dropped here.
    if (!ParseMemorySize(*memory)) return UsageError(texts, "CliBadMemory", {*memory});
  }
  // A missing option is an empty optional, which does not equal "", so only a value given as empty
  // is refused.
  if (options.Value("temporary-directory") == "") {
    return UsageError(texts, "CliTemporaryDirectoryEmpty");
  }
  return 0;
}

}  // namespace

// Stops at the first check that fails, so one message is printed for each refused command line.
// The values are tested and not stored.
int CheckOperationOptions(const CliOptions& options, const CliOperation& operation,
                          const ITextSource& texts) {
  for (const CliOptionRow& row : CliOptionTable()) {
    // For example, "dedupe --size 5" stops here, because the row of "size" lists only "split".
    if (options.Has(row.name) && !OptionFits(row, operation.name)) {
      return UsageError(texts, "CliForeignOption", {row.name, operation.name});
    }
  }
  // Only the --exclude paths matter here: for the other two lists the last column holds the
  // algorithm or the domain rule, not a path. A line break in a path would split one line of the
  // removed file into two.
  if (options.Has("removed")) {
    // The exclusion file's path is the last column of a line.
    for (const std::string& file : options.Values("exclude")) {
      if (file.find_first_of(std::string_view("\r\n", 2)) != std::string::npos) {
        return UsageError(texts, "CliRemovedLineBreak");
      }
    }
  }
  // The default passes through the same test as a given value, so the accepted words stand in one
  // place.
  const std::string lineEnd = options.Value("line-end").value_or("crlf");
  if (lineEnd != "crlf" && lineEnd != "lf") return UsageError(texts, "CliBadLineEnd", {lineEnd});
  // Without a source the sources are standard input, which an exclusion file "-" reads.
  if (options.sources.empty()) {
    // The parser counts only a "-" that was typed. In "exclude --exclude -" there is one, and the
    // missing source claims standard input a second time, which shows only here.
    const std::span<const std::string> excludes = options.Values("exclude");
    if (std::find(excludes.begin(), excludes.end(), "-") != excludes.end()) {
      return UsageError(texts, "CliStdinTwice");
    }
  }
  if (const std::optional<std::string> encoding = options.Value("source-encoding")) {
    if (!IsKnownEncoding(*encoding)) return UsageError(texts, "CliBadSourceEncoding", {*encoding});
  }
  if (const std::optional<std::string> match = options.Value("match")) {
    if (*match != "mailbox" && *match != "exact") return UsageError(texts, "CliBadMatch", {*match});
  }
  // Reached for every operation, but the options it looks at have already been refused above for
  // operations that do not list them.
  return CheckSortOptions(options, texts);
}

}  // namespace tolvarix
