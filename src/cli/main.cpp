// tolvarix-cli: the tidying operations for scripts and very large lists.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "LangUnit/ini_reader.h"
#include "cli/cli_help.h"
#include "cli/cli_operations.h"
#include "cli/cli_run_files.h"
#include "cli/cli_texts.h"
#include "cli/terminal_text.h"
#include "common/memory_budget.h"
#include "common/operation_context.h"
#include "common/path_helpers.h"
#include "common/platform/files.h"
#include "common/platform/terminal.h"
#include "common/pub.h"
#include "common/user_config.h"
#include "tidy/list/source_encoding.h"

using namespace tolvarix;

namespace {

// Standard output, or a path to what standard output is (/dev/stdout, /proc/self/fd/1):
// the report then keeps out of the addresses.
bool NamesStandardOutput(const FrameInputs& inputs, const std::string& path) {
  if (inputs.IsStandardOutput(path)) return true;
  platform::FileStatus named, out;
  return platform::StatusOf(path, named) &&
         platform::StatusOfDescriptor(platform::kStandardOutput, out) && named.SameFileAs(out);
}

}  // namespace

int main(int argc, char** argv) {
  // The report's lines and the addresses written to "-" keep their line ends as written.
  platform::UseBinaryStandardStreams();
  // Lives to the end of the process: the signal thread removes what it lists.
  static TemporaryFiles temporaries;
  const OperationContext context{SystemLocale::FromEnvironment(), &temporaries};
  // One table and one language for everything the run prints. The window's translation
  // file, found by the window's rule, words it where the user has one.
  const std::string translationFile = FileToRead(ExecutableFolder(), kTranslationFileName);
  const bool translated = IsExistingFile(translationFile);
  const TeLanguage texts =
      CliTable(context.locale, CliLanguage(translated), translated ? translationFile : "");
  try {
    if (argc < 2) {
      PrintShortUsage(texts);
      return 2;
    }
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error, texts)) return UsageMessage(texts, error);
    if (options.Has("help")) {
      PrintHelp(context.locale, texts);
      return 0;
    }
    if (options.Has("version")) {
      PrintVersion(context.locale.Page(), texts);
      return 0;
    }
    if (options.operation.empty()) return UsageError(texts, "CliNoOperation");
    const CliOperation* op = FindCliOperation(options.operation);
    if (!op) return UsageError(texts, "CliUnknownOperation", {options.operation});
    if (int refused = CheckOperationOptions(options, *op, texts); refused != 0) return refused;

    FrameInputs inputs{context};
    // As sort and uniq do: no source is standard input, no -o standard output.
    inputs.sourceLines = options.sources;
    if (inputs.sourceLines.empty()) inputs.sourceLines.emplace_back("-");
    for (const std::string& s : inputs.sourceLines) inputs.sourceText += s + "\n";
    inputs.outPath = options.Value("output").value_or("-");
    inputs.removedPath = options.Value("removed").value_or(std::string());
    inputs.matchMailbox = options.Value("match") == "mailbox";
    const std::optional<std::string> memory = options.Value("memory");
    inputs.memoryBudget = memory ? ParseMemorySize(*memory).value_or(0) : DefaultMemoryBudget();
    inputs.temporaryDirectory = options.Value("temporary-directory").value_or(std::string());
    inputs.readRules = {.pipes = true, .dashIsStandardInput = true};
    inputs.stopOnUnreadable = !options.Has("skip-unreadable");
    inputs.dashOutputIsStandardOutput = true;
    inputs.lineEnd = options.Value("line-end").value_or("crlf") == "lf" ? "\n" : "\r\n";
    if (int refused = CheckRunFiles(options, inputs, texts); refused != 0) return refused;
    temporaries.RemoveOnSignal();
    std::optional<ConvertedSources> converted;
    if (const std::optional<std::string> encoding = options.Value("source-encoding")) {
      converted.emplace(*encoding, context.locale.Page(), temporaries);
      converted->ConvertAll(inputs.sourceLines, inputs.readRules);
    }
    CliHostSettings settings;
    settings.quiet = options.Has("quiet");
    settings.progress = !settings.quiet && platform::IsTerminal(platform::kStandardError);
    const char* term = std::getenv("TERM");
    settings.escapes = term && *term && std::string_view(term) != "dumb";
    // Standard output holds the addresses or the removed lines and nothing else.
    settings.reportOnStderr =
        NamesStandardOutput(inputs, inputs.outPath) || inputs.IsStandardOutput(inputs.removedPath);
    settings.skipUnreadable = options.Has("skip-unreadable");
    CliHost host(settings, texts);
    Pub.SetMessageHost(&host);
    int status = op->run(options, inputs, texts, host);
    Pub.SetMessageHost(nullptr);
    return status;
  } catch (const std::bad_alloc&) {
    PutText(stderr, "tolvarix-cli: " + texts.GetText("CliNoMemory") + "\n");
    return 1;
  } catch (const std::exception& e) {
    PutText(stderr, std::string("tolvarix-cli: ") + e.what() + "\n");
    return 1;
  }
}
