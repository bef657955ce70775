#include "cli/cli_help.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/cli_operations.h"
#include "cli/cli_options.h"
#include "cli/terminal_text.h"
#include "common/version.h"

namespace tolvarix {
namespace {

void Print(std::string_view text) { PutText(stdout, text); }

// `text` cut at blanks into lines that end before column 80, the first line after
// `lead`, the others indented by `indent`.
void PrintWrapped(std::string lead, std::string_view text, size_t indent) {
  constexpr size_t kWidth = 79;
  std::string line = std::move(lead);
  bool lineHasWord = false;
  while (!text.empty()) {
    const size_t blank = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, blank);
    if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
      Print(line + "\n");
      line = std::string(indent, ' ');
      lineHasWord = false;
    }
    if (lineHasWord) line += ' ';
    line += word;
    lineHasWord = true;
    text.remove_prefix(std::min(blank + 1, text.size()));
  }
  Print(line + "\n");
}

// "  HEAD    text"; a head too wide for its column has the text on the lines below it.
void PrintItem(std::string_view head, std::string_view text) {
  constexpr size_t kColumn = 28;
  std::string lead = "  " + std::string(head);
  if (lead.size() + 1 > kColumn) {
    Print(lead + "\n");
    lead.clear();
  }
  lead.resize(kColumn, ' ');
  PrintWrapped(std::move(lead), text, kColumn);
}

std::string OptionHead(const CliOptionRow& row) {
  std::string head = row.shortName != 0 ? "-" + std::string(1, row.shortName) + ", " : "    ";
  head += "--" + std::string(row.name);
  if (!row.value.empty()) head += " " + std::string(row.value);
  return head;
}

// Which variable decides the collation, as SystemLocale reads them.
std::string CollationSource() {
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(name) + "=" + value;
  }
  return "none set";
}

}  // namespace

void PrintHelp(const SystemLocale& locale) {
  Print("Usage: tolvarix-cli OPERATION [OPTION]... -o OUTPUT SOURCE...\n\n");
  PrintWrapped("",
               "Reads every SOURCE address file (one address per line, ended by CR LF, LF or "
               "CR) into one list, applies OPERATION and writes the result to OUTPUT, each "
               "address followed by CR LF. The output replaces OUTPUT only once it is completely "
               "written, so "
               "OUTPUT may also be one of the sources.",
               0);
  Print("\n");
  PrintWrapped("",
               "A SOURCE \"-\" is standard input (once at most). Pipes such as /dev/stdin or "
               "<(zcat list.gz) and named pipes are read to their end; a named pipe that no "
               "program writes to counts as empty. A source or exclusion file that is missing, a "
               "folder, unreadable, or neither a regular file nor a pipe is named on stderr and "
               "stops the run before anything is written, unless --skip-unreadable is given.",
               0);
  Print("\nOperations:\n");
  for (const CliOperation& op : CliOperations()) {
    PrintItem(std::string(op.name) + (op.usage.empty() ? "" : " ") + std::string(op.usage),
              op.summary);
  }
  Print("\nOperation options:\n");
  for (const CliOptionRow& row : CliOptionTable()) {
    if (row.operations.empty()) continue;
    PrintItem(OptionHead(row), "(" + std::string(row.operations) + ") " + std::string(row.help));
  }
  Print(
      "  An operation option given to another operation is refused, and so is a\n"
      "  single-valued option given twice.\n"
      "\n"
      "Options:\n");
  for (const CliOptionRow& row : CliOptionTable()) {
    if (row.operations.empty()) PrintItem(OptionHead(row), row.help);
  }
  const std::string& collation = locale.CollationLocale();
  Print("\n");
  PrintWrapped("",
               "The order of group, scramble and dedupe, and which addresses count as equal, "
               "follow the collation of the locale, taken from LC_ALL, else LC_COLLATE, else "
               "LANG; letter case is ignored. In use now: " +
                   (collation.empty() ? std::string("the root collation") : collation) + " (" +
                   CollationSource() + "); addresses are read as " + locale.Page().Name() + ".",
               0);
  Print(
      "\n"
      "The report line goes to stdout, or to stderr with -o - or --removed -.\n"
      "Warnings, failures and, on a terminal, progress go to stderr.\n"
      "\n"
      "Exit status:\n"
      "  0  done\n"
      "  1  a file could not be read or written, or memory ran out\n"
      "  2  the command line was refused\n");
}

void PrintVersion() { Print("tolvarix-cli (Tolvarix) " + std::string(kVersion) + "\n"); }

void PrintShortUsage() {
  std::string names;
  for (const CliOperation& op : CliOperations()) {
    names += (names.empty() ? "" : ", ") + std::string(op.name);
  }
  const std::string text =
      "Usage: tolvarix-cli OPERATION [OPTION]... -o OUTPUT SOURCE...\n"
      "OPERATION is one of " +
      names +
      ".\n"
      "Try 'tolvarix-cli --help' for more information.\n";
  PutText(stderr, text);
}

}  // namespace tolvarix
