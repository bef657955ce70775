// tolvarix-cli: the tidying operations for scripts and very large lists.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "LangUnit/default_texts.h"
#include "LangUnit/ini_reader.h"
#include "cli/cli_help.h"
#include "cli/cli_operations.h"
#include "cli/terminal_text.h"
#include "common/file_helpers.h"
#include "common/operation_context.h"
#include "common/pub.h"
#include "common/user_config.h"

using namespace tolvarix;

int main(int argc, char** argv) {
  try {
    if (argc < 2) {
      PrintShortUsage();
      return 2;
    }
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) return UsageError(error);
    if (options.Has("help")) {
      PrintHelp(SystemLocale::FromEnvironment());
      return 0;
    }
    if (options.Has("version")) {
      PrintVersion();
      return 0;
    }
    if (options.operation.empty()) return UsageError("no operation given");
    const CliOperation* op = FindCliOperation(options.operation);
    if (!op) return UsageError("unknown operation '" + options.operation + "'");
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
    inputs.outPath = options.Value("output").value_or(std::string());
    inputs.removedPath = options.Value("removed").value_or(std::string());
    inputs.readRules = {.pipes = true, .dashIsStandardInput = true};
    inputs.stopOnUnreadable = !options.Has("skip-unreadable");
    inputs.dashOutputIsStandardOutput = true;
    temporaries.RemoveOnSignal();
    CliHostSettings settings;
    settings.progress = !options.Has("quiet") && ::isatty(STDERR_FILENO);
    const char* term = std::getenv("TERM");
    settings.escapes = term && *term && std::string_view(term) != "dumb";
    // Standard output holds the addresses or the removed lines and nothing else.
    settings.reportOnStderr = inputs.outPath == "-" || inputs.removedPath == "-";
    settings.skipUnreadable = options.Has("skip-unreadable");
    CliHost host(settings);
    Pub.SetMessageHost(&host);
    int status = op->run(options, inputs, texts, host);
    Pub.SetMessageHost(nullptr);
    return status;
  } catch (const std::bad_alloc&) {
    std::fputs("tolvarix-cli: not enough memory; nothing was written\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    PutText(stderr, std::string("tolvarix-cli: ") + e.what() + "\n");
    return 1;
  }
}
