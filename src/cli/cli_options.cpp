/*
 * Turns argv into a CliOptions, driven by a single table of options. ParseCliOptions translates
 * the table for getopt_long, passes every option it recognises to Add and every other argument to
 * AddArgument, and at the end checks that standard input is claimed once at most. The first
 * mistake ends the parse with false and a worded message, while `options` keeps what was gathered
 * until then. Whether an option suits the chosen operation is not tested while parsing, since the
 * operation may come after its options; OptionFits answers that later.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>

namespace tolvarix {
namespace {

// In the order --help lists them: the operations' own options first.
constexpr CliOptionRow kOptions[] = {
    {"size", 0, "N", false, "split",
     "addresses per file, a whole number of at least 1 (default 200000). The pieces are named "
     "after OUTPUT without its extension, numbered from 1, ending in \".txt\": -o mail/out.csv "
     "writes mail/out1.txt, ..."},
    {"digits", 0, "N", false, "split",
     "pad the piece numbers with zeros to N digits (out001.txt with 3), so that names sort as "
     "text in the order of the pieces (default: no padding)"},
    {"exclude", 0, "FILE", true, "exclude",
     "an address file whose addresses are removed. Give it several times to apply "
     "several files; the report counts the entries read from all of them (and the digests and "
     "rules of the two options below). One of the three is required."},
    {"exclude-hashed", 0, "FILE", true, "exclude",
     "a hashed suppression list: each line the hex of the MD5, SHA-1 or SHA-256 digest of an "
     "address (told apart by length, 32, 40 or 64 digits, either case, mixed in one file); an "
     "address whose digest it holds is removed. The address is hashed trimmed and lower-cased "
     "(a-z, and other letters by Unicode's default lower case, as UTF-8), the form senders "
     "hash. Repeatable. A line that is no digest is named and stops the run."},
    {"exclude-domains", 0, "FILE", true, "exclude",
     "domain rules, one a line: \"qq.com\" removes the addresses of qq.com and of every "
     "domain under it (vip.qq.com), never fqq.com or qq.com.cn; \"=qq.com\" qq.com alone. "
     "Domains compare in their UTS 46 form, so letter case and the xn-- or Unicode spelling do "
     "not matter. Blank lines and lines starting with \"#\" are skipped; a line that is no "
     "domain is named and stops the run. Repeatable."},
    {"hash-form", 0, "FORM", false, "exclude hash",
     "what is hashed: \"sender\" (the default: trimmed and lower-cased) or \"exact\" (the "
     "address's bytes as read)."},
    {"algorithm", 0, "NAME", false, "hash", "md5, sha1 or sha256; required."},
    {"keywords", 0, "TEXT", false, "delete",
     "keywords separated by \",\", matched anywhere in the address, the letters a-z regardless of "
     "case; blanks around each are ignored; required."},
    {"suffix", 0, "TEXT", false, "append",
     "appended exactly as given, blanks included (default \",\")."},
    {"removed", 0, "FILE", false, "dedupe exclude delete",
     "also write every address the operation drops to FILE, in the order of the sources, one "
     "line each: the address exactly, a tab, the reason (duplicate, excluded, hashed, domain or "
     "keyword), a tab and what decided it (the address kept in its place, the exclusion file, "
     "the algorithm, the domain rule, the keyword). "
     "FILE is replaced together with the output, or neither is; it must not be a file the "
     "operation reads. \"-\" writes it to standard output and the report line to stderr."},
    {"invalid", 0, "FILE", false, "check extract",
     "also write every entry that is refused to FILE, in the order of the sources, one line "
     "each: the entry exactly, a tab, the reason, a tab and what decided it. check: every entry "
     "that is not an address (the character and its place, the lengths, ICU's error names); the "
     "reasons: empty, bad-encoding, blank-around, control-char, invisible-char, too-long, no-at, "
     "empty-local, local-too-long, unclosed-quote, dot-misplaced, bad-local-char, empty-domain, "
     "bad-literal, empty-label, label-too-long, domain-too-long, domain-idna, one-label, "
     "numeric-tld; address literals ([192.0.2.1], [IPv6:2001:db8::1]) are kept and counted "
     "apart. extract: every entry that gives no address, or holds a broken one (blank, "
     "no-address, no-local, no-domain, several-at, bad-local, no-dot, broken-dot, bad-domain, "
     "too-few-fields, unclosed-quote), with the fragment that shows it."},
    {"match", 0, "MODE", false, "dedupe exclude group scramble keys stats",
     "exact (the default: the whole line, letter case aside) or mailbox: two lines are one "
     "address when their mailbox forms are equal: Unicode blanks and invisible characters "
     "trimmed at both ends, NFC, the domain mapped by IDNA (UTS 46), so that a domain in "
     "Unicode letters, its A-label (xn--...) and its fullwidth spelling are one domain. The "
     "lines are written as read."},
    {"memory", 0, "SIZE", false, "group scramble dedupe exclude stats",
     "the working memory, as sort -S takes it: a whole number and b, K (also without a "
     "letter), M, G or T, or % of the physical memory (default: three quarters of the memory "
     "available at the start). A list whose sort does not fit is sorted on disk, by the keys "
     "that keys writes: entries that compare equal stand in the order of the sources, and "
     "dedupe keeps the first of each class in that order. A list that fits keeps the order "
     "of the sort in memory. Exclusion files too large for it are matched bucket by bucket "
     "on disk, and stats of a list too large for it counts on disk; their outputs are the "
     "same as in memory."},
    {"temporary-directory", 0, "DIR", false, "group scramble dedupe exclude stats",
     "where the work beyond memory writes its runs and buckets, in a private folder removed "
     "afterwards (default $TMPDIR, else /tmp). A full disk there ends the run with the "
     "folder's name and the reason; nothing is replaced."},
    {"column", 0, "N|NAME", false, "extract",
     "read the sources as CSV (RFC 4180: quoted fields may hold the delimiter, doubled quotes "
     "and line breaks) and take the addresses from column N (from 1), or from the column "
     "named NAME in each source's header row. A row of several lines stands in FILE of "
     "--invalid as one, its line breaks written \\n."},
    {"delimiter", 0, "C", false, "extract",
     "the CSV field delimiter, one character (default \",\"; \"tab\" for a tab)."},
    {"format", 0, "FORMAT", false, "stats",
     "text (the default), csv (every domain as domain,count) or json (the whole report)."},
    {"line-end", 0, "END", false,
     "group scramble merge split dedupe exclude delete append keys check extract hash",
     "what ends every address written: crlf (the default) or lf, for tools such as comm, join "
     "and grep -Fxf; also in the --removed and --invalid files."},
    {"output", 'o', "FILE", false, "",
     "the output file (default standard output; \"-\" is standard output too). With the "
     "addresses on standard output the report line goes to stderr. split needs it."},
    {"source-encoding", 0, "NAME", false, "",
     "the character set the sources are written in, when it is not the locale's: each source "
     "is converted from it (by ICU: UTF-16 with its byte order mark, GBK, GB18030, Big5, "
     "Shift_JIS, ISO-8859-1, ...) into the locale's before anything reads it. Without it, a "
     "source that is not text of the locale's character set is named with its first such "
     "line, and its lines are read as bytes."},
    {"skip-unreadable", 0, "", false, "",
     "name a source or exclusion file that cannot be read on stderr and go on without it, instead "
     "of stopping before anything is written"},
    {"quiet", 'q', "", false, "", "print nothing on success: no report line, no progress"},
    {"help", 'h', "", false, "", "this text"},
    {"version", 0, "", false, "", "the program's version"},
};

// getopt_long's value for an option without a short name: past every char.
constexpr int kLongOnly = 256;

// The inverse of the numbering in MakeGetoptTable: "size", row 0 without a short name, has the
// value 256, "digits" 257, and "output" the letter 'o'. Both functions must keep the same formula,
// or options would be taken for one another. Gives nullptr for a value no row has.
const CliOptionRow* RowForValue(int value) {
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const CliOptionRow& row = kOptions[i];
    // A row with a short name answers to its letter alone, also when its long name was typed,
    // since both spellings are registered under that value.
    if (row.shortName != 0 ? value == row.shortName : value == kLongOnly + static_cast<int>(i)) {
      return &row;
    }
  }
  return nullptr;
}

// The message for getopt_long's '?' or ':' on `arg`, the argument it stopped at.
std::string OptionError(int code, int optopt, std::string_view arg, const ITextSource& texts) {
  // getopt leaves in optopt the value of the option it objects to, or 0 for a long name it could
  // not resolve. An unknown short letter is not 0 but finds no row.
  const CliOptionRow* row = optopt != 0 ? RowForValue(optopt) : nullptr;
  const bool isLong = arg.starts_with("--");
  std::string name;
  if (row) {
    // Names the option in the style it was typed: "--quiet=x" is reported as "--quiet", though the
    // row has the letter 'q' too.
    name = isLong || row->shortName == 0 ? "--" + std::string(row->name)
                                         : "-" + std::string(1, row->shortName);
  }
  auto say = [&texts](std::string_view key, std::string_view what) {
    return FillIn(texts.GetText(key), {what});
  };
  // Must come before the test of `row`, which is set for a missing value as well.
  if (code == ':') return say("CliOptionNeedsValue", name);
  // A known option that getopt rejects for another reason than a missing value is a flag that was
  // given one, as in "--quiet=yes".
  if (row) return say("CliOptionTakesNoValue", name);
  if (!isLong) return say("CliUnknownOption", "-" + std::string(1, static_cast<char>(optopt)));
  // Cuts "--" and any "=value": "--si=3" has its "=" at 4, so two characters, "si", remain.
  // Without a "=", find returns npos, and the huge count is cut at the end of the argument.
  std::string_view given = arg.substr(2, arg.find('=') - 2);
  size_t matches = 0;
  // getopt_long accepts a long name cut short as long as it fits one option, and reports both
  // other cases alike. Counting the rows separates them: "--exclude-" starts two names and is
  // ambiguous, "--zzz" starts none and is unknown.
  for (const CliOptionRow& s : kOptions) matches += s.name.starts_with(given) ? 1 : 0;
  if (matches > 1) return say("CliAmbiguousOption", arg.substr(0, arg.find('=')));
  return say("CliUnknownOption", arg.substr(0, arg.find('=')));
}

}  // namespace

std::span<const CliOptionRow> CliOptionTable() { return kOptions; }

// Compares whole words, so an operation whose name is only part of a listed one does not match. An
// empty list means that the option suits every operation.
bool OptionFits(const CliOptionRow& row, std::string_view operation) {
  if (row.operations.empty()) return true;
  std::string_view rest = row.operations;
  while (!rest.empty()) {
    // At the last word find gives npos, so the length of the rest takes its place. In "exclude
    // hash" the first blank is at 7 and 8 characters are dropped; then "hash" has its end at 4,
    // and the rest becomes empty.
    const size_t blank = std::min(rest.find(' '), rest.size());
    if (rest.substr(0, blank) == operation) return true;
    rest.remove_prefix(std::min(blank + 1, rest.size()));
  }
  return false;
}

// Gives nullptr for an option that was not given. The result points into values_, so do not hold
// it across a call of Add.
const std::vector<std::string>* CliOptions::Find(std::string_view name) const {
  for (const auto& [option, values] : values_) {
    if (option == name) return &values;
  }
  return nullptr;
}

// The first value of a repeatable option; Values gives them all. A flag is stored without a value,
// so it yields nullopt even when it was given.
std::optional<std::string> CliOptions::Value(std::string_view name) const {
  const std::vector<std::string>* values = Find(name);
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

// A view of the stored strings, empty when the option was not given; it lasts no longer than they
// do.
std::span<const std::string> CliOptions::Values(std::string_view name) const {
  const std::vector<std::string>* values = Find(name);
  return values ? std::span<const std::string>(*values) : std::span<const std::string>();
}

// In the order in which the options first appeared, each name once, however often a repeatable one
// was given.
std::vector<std::string_view> CliOptions::Given() const {
  std::vector<std::string_view> names;
  for (const auto& entry : values_) names.push_back(entry.first);
  return names;
}

// Returns false only when an option that takes one value comes a second time; the first value is
// then kept and the new one dropped.
bool CliOptions::Add(const CliOptionRow& row, std::string value) {
  for (auto& [option, values] : values_) {
    if (option != row.name) continue;
    // A flag given twice is still the same flag.
    if (row.value.empty()) return true;
    if (!row.repeatable) return false;
    values.push_back(std::move(value));
    return true;
  }
  std::vector<std::string> values;
  // For a flag the list stays empty, and the entry itself records that it was given.
  if (!row.value.empty()) values.push_back(std::move(value));
  values_.emplace_back(row.name, std::move(values));
  return true;
}

namespace {

// The option table in getopt_long's terms.
struct GetoptTable {
  // Comes out as "-:o:qh" for the present table: the two leading marks, then 'o' with a value, and
  // 'q' and 'h' without.
  std::string shortOptions;
  // Ends with a row of zeros, by which getopt_long finds the end, as it is given no count.
  std::vector<option> longOptions;
};

GetoptTable MakeGetoptTable() {
  // "-": every argument that is no option comes back in order as code 1, so the operation
  // and the sources may stand anywhere among the options, also under POSIXLY_CORRECT.
  // ":": a missing value is told apart from an unknown option.
  GetoptTable table{"-:", {}};
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const CliOptionRow& row = kOptions[i];
    // Values from 256 up cannot collide with a letter or with the codes 1, '?' and ':', which the
    // parse loop treats apart.
    const int value = row.shortName != 0 ? row.shortName : kLongOnly + static_cast<int>(i);
    // getopt_long wants names that end in a zero byte, which a string_view does not promise. It
    // holds here because each name is a complete string literal in the table, so a row must not be
    // given a part of a longer string.
    table.longOptions.push_back(
        {row.name.data(), row.value.empty() ? no_argument : required_argument, nullptr, value});
    if (row.shortName != 0) {
      table.shortOptions += row.shortName;
      if (!row.value.empty()) table.shortOptions += ':';
    }
  }
  table.longOptions.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The first argument that is no option names the operation; the others are sources.
void AddArgument(CliOptions& options, std::string arg) {
  // Options do not count here: in "-q dedupe a.txt b.txt" the operation is "dedupe" and both files
  // are sources.
  if (options.operation.empty()) {
    options.operation = std::move(arg);
  } else {
    options.sources.push_back(std::move(arg));
  }
}

// Standard input can be read once only: as a source or as one of the exclusion lists.
bool StdinGivenTwice(const CliOptions& options) {
  auto dashes = [&](std::string_view name) {
    const std::span<const std::string> files = options.Values(name);
    return std::count(files.begin(), files.end(), "-");
  };
  // One "-" among the sources and one after --exclude add up to 2 and are refused; a single one is
  // fine. The "-" of --output or --removed is not counted, as it means standard output.
  return std::count(options.sources.begin(), options.sources.end(), "-") + dashes("exclude") +
             dashes("exclude-hashed") + dashes("exclude-domains") >
         1;
}

}  // namespace

// `error` is set only when the result is false. getopt keeps its position in global variables, so
// two parses must not run at the same time.
bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error,
                     const ITextSource& texts) {
  // Has to live through the whole loop, because getopt_long is given pointers into it at every
  // call.
  const GetoptTable table = MakeGetoptTable();
  // 0 makes getopt start afresh, as a second parse in one process needs.
  optind = 0;
  // Keeps getopt from printing messages of its own; OptionError words them from the table instead.
  opterr = 0;
  for (;;) {
    const int code =
        ::getopt_long(argc, argv, table.shortOptions.c_str(), table.longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      AddArgument(options, optarg ? optarg : "");
      continue;
    }
    // '?' and ':' are getopt's error codes and are kept away from the lookup, so they can never be
    // taken for an option's short name.
    const CliOptionRow* row = code == '?' || code == ':' ? nullptr : RowForValue(code);
    if (!row) {
      // getopt has moved past the argument it stopped at unless it is inside a bundle.
      const int at = std::clamp(optind - 1, 1, std::max(1, argc - 1));
      // With argc at 1 or less the clamp still yields 1, which is past the last argument, so an
      // empty text is used instead of reading argv there.
      const std::string_view arg = at < argc ? argv[at] : "";
      error = OptionError(code, optopt, arg, texts);
      return false;
    }
    // A flag passes an empty string, which Add ignores. "--size 1 --size 2" fails here, while a
    // second --exclude is added to the first.
    if (!options.Add(*row, optarg ? std::string(optarg) : std::string())) {
      error = FillIn(texts.GetText("CliOptionTwice"), {row->name});
      return false;
    }
  }
  // What follows "--".
  for (int i = optind; i < argc; ++i) AddArgument(options, argv[i]);
  // Has to wait until the arguments after "--" are in as well, since a "-" among them is a source
  // too.
  if (StdinGivenTwice(options)) {
    error = texts.GetText("CliStdinTwice");
    return false;
  }
  return true;
}

}  // namespace tolvarix
