// tolvarix-cli: the tidying operations for scripts and very large lists.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "LangUnit/default_texts.h"
#include "LangUnit/ini_reader.h"
#include "cli/cli_operations.h"
#include "common/file_helpers.h"
#include "common/operation_context.h"
#include "common/pub.h"
#include "common/user_config.h"

using namespace tolvarix;

namespace {

void PrintHelp() {
  std::printf(
      "Usage: tolvarix-cli OPERATION [options] -o OUTPUT SOURCE...\n"
      "\n"
      "Reads every SOURCE address file (one address per line; CR LF, LF or CR line ends)\n"
      "into one list, applies OPERATION and writes the result to OUTPUT with CR LF line\n"
      "ends. The output replaces OUTPUT only once it is completely written, so OUTPUT may\n"
      "also be one of the sources. Sources that are missing, folders or unreadable are\n"
      "named on stderr and skipped.\n"
      "\n"
      "Operations:\n");
  for (const CliOperation& op : CliOperations()) {
    std::string head = std::string(op.name) + (op.usage.empty() ? "" : " ") + std::string(op.usage);
    std::printf("  %-28s %.*s\n", head.c_str(), static_cast<int>(op.summary.size()),
                op.summary.data());
  }
  std::printf("\nOperation options:\n");
  for (const CliOperation& op : CliOperations()) {
    if (op.details.empty()) continue;
    std::printf("  %.*s %.*s\n", static_cast<int>(op.name.size()), op.name.data(),
                static_cast<int>(op.usage.size()), op.usage.data());
    std::string_view rest = op.details;
    while (!rest.empty()) {
      size_t end = std::min(rest.find('\n'), rest.size());
      std::printf("      %.*s\n", static_cast<int>(end), rest.data());
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  std::printf(
      "  An operation option given to another operation is refused.\n"
      "\n"
      "Options:\n"
      "  -o, --output OUTPUT          the output file\n"
      "  -q, --quiet                  no progress on stderr\n"
      "  -h, --help                   this text\n"
      "\n"
      "The report line goes to stdout. Exit status: 0 done, 1 an output could not be\n"
      "written, 2 the command line was refused.\n");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) {
      UsageError(error + " (see tolvarix-cli --help)");
      return 2;
    }
    if (options.help || options.operation.empty()) {
      PrintHelp();
      return options.help ? 0 : 2;
    }
    const CliOperation* op = nullptr;
    for (const CliOperation& candidate : CliOperations()) {
      if (candidate.name == options.operation) op = &candidate;
    }
    if (!op) return UsageError("unknown operation '" + options.operation + "' (see --help)");
    if (int refused = CheckOperationOptions(options, *op); refused != 0) return refused;

    // Lives to the end of the process: the signal thread removes what it lists.
    static TemporaryFiles temporaries;
    const OperationContext context{SystemLocale::FromEnvironment(), &temporaries};
    TeLanguage texts(context.locale);
    RegisterMainWindowTexts(texts, context.locale.Page());
    // The window's translation file, found by the window's rule, words the report too.
    ReadIni(texts, FileToRead(ExecutableFolder(), kTranslationFileName), kTranslationSection,
            context.locale.Page());

    FrameInputs inputs{context};
    inputs.sourceLines = options.sources;
    for (const std::string& s : options.sources) inputs.sourceText += s + "\n";
    inputs.outPath = options.output.value_or(std::string());
    temporaries.RemoveOnSignal();
    CliHost host(!options.quiet && ::isatty(STDERR_FILENO));
    Pub.SetMessageHost(&host);
    int status = op->run(options, inputs, texts, host);
    Pub.SetMessageHost(nullptr);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvarix-cli: %s\n", e.what());
    return 1;
  }
}
