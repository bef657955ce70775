// The command line's option parser and its whole numbers: any argument list is parsed
// without a crash, a second parse gives the same result, a single-valued option never
// holds two values, standard input is taken once at most, and --size's numbers are
// exactly an optional sign and decimal digits that fit.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_operations.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "fuzz_support.h"

using namespace tolvarix;

namespace {

struct Parsed {
  bool ok = false;
  std::string error;
  CliOptions options;
};

Parsed Parse(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;  // getopt may reorder argv
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The refusals' words come from the run's table, as in the program.
  static const TeLanguage texts =
      CliTable(SystemLocale::FromName("C.UTF-8"), TextLanguage::kEnglish, std::string());
  Parsed p;
  p.ok = ParseCliOptions(static_cast<int>(copy.size()), argv.data(), p.options, p.error, texts);
  return p;
}

bool IsWholeNumberText(std::string_view text) {
  if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are the input's lines; the first is the program's name.
  std::vector<std::string> args{"tolvarix-cli"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      args.push_back(current);
      current.clear();
    } else if (data[i] != 0) {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);

  Parsed first = Parse(args);
  Parsed second = Parse(args);
  FUZZ_CHECK(first.ok == second.ok && first.error == second.error);
  FUZZ_CHECK(first.ok == first.error.empty());
  if (first.ok) {
    FUZZ_CHECK(first.options.operation == second.options.operation);
    FUZZ_CHECK(first.options.sources == second.options.sources);
    FUZZ_CHECK(first.options.Given() == second.options.Given());
    size_t dashes = 0;
    for (const std::string& s : first.options.sources) dashes += s == "-";
    for (const CliOptionRow& row : CliOptionTable()) {
      const auto values = first.options.Values(row.name);
      FUZZ_CHECK(row.repeatable || values.size() <= 1);
      FUZZ_CHECK(!row.value.empty() || values.empty());
      if (row.name == "exclude") {
        for (const std::string& v : values) dashes += v == "-";
      }
    }
    FUZZ_CHECK(dashes <= 1);
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int64_t value = 0;
  if (ParseWholeNumber(text, value)) {
    FUZZ_CHECK(IsWholeNumberText(text));
    FUZZ_CHECK(std::to_string(value) == std::to_string(std::stoll(text)));
  } else if (IsWholeNumberText(text)) {
    // Only a number that does not fit is refused.
    std::string digits = text.substr(text.front() == '+' || text.front() == '-' ? 1 : 0);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    FUZZ_CHECK(digits.size() >= 19);
  }
  return 0;
}
