/*
 * Prints the command line's help, version and short usage from a table of texts. For help and
 * version, a text is fetched by key, turned into UTF-8, filled in, wrapped where needed and turned
 * back into the run's code page for output. WrapText cuts text into Units and fills lines by
 * display width; HelpPrinter builds paragraphs and two-column items on it. PrintShortUsage works
 * on the texts as the table gives them, without conversion or wrapping.
 */
#include "cli/cli_help.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_operations.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/terminal_text.h"
#include "common/code_page.h"
#include "common/platform/collation.h"
#include "common/platform/unicode_text.h"
#include "common/version.h"

namespace tolvarix {
namespace {

constexpr size_t kWidth = 79;
constexpr std::string_view kCopyright = "Copyright (C) 2026 The Tolvarix developers";

// Marks a line does not start with, and marks it does not end with.
constexpr std::u32string_view kNoBreakBefore = U"，。、；：？！）」』》”’,.;:?!)]";
constexpr std::u32string_view kNoBreakAfter = U"（「『《“‘([";

// A piece of text no line break falls into: a word, or one wide character with the marks
// that cling to it.
struct Unit {
  std::string text;
  // Counted in terminal columns, not bytes: a wide character takes two.
  size_t width = 0;
  bool blankBefore = false;
};

bool IsIn(std::u32string_view marks, char32_t c) {
  return marks.find(c) != std::u32string_view::npos;
}

// Extends the last unit or starts a new one, character by character. "ab 中文。" gives "ab", "中" with
// a blank before it, and "文。", where the closing mark clings to its character. A run of blanks
// counts as one, and blanks at the end are dropped.
std::vector<Unit> Units(std::string_view text) {
  std::vector<Unit> units;
  bool blank = false;        // a blank came since the last character
  bool prevNarrow = false;   // the last character was narrow: a word goes on
  bool prevOpening = false;  // the last character does not end a line
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = NextUtf8(text, i);
    if (c == ' ') {
      blank = true;
      continue;
    }
    const std::string_view bytes = text.substr(start, i - start);
    const bool wide = IsWide(c);
    const bool closing = IsIn(kNoBreakBefore, c);
    // A blank always parts units. Without one, a narrow character goes on with a narrow word, a
    // closing mark stays with what precedes it, and whatever follows an opening mark stays with
    // that mark.
    const bool join = !units.empty() && !blank && ((!wide && prevNarrow) || closing || prevOpening);
    if (join) {
      units.back().text += bytes;
      units.back().width += wide ? 2 : 1;
    } else {
      units.push_back({std::string(bytes), wide ? size_t{2} : size_t{1}, blank});
    }
    blank = false;
    prevNarrow = !wide;
    prevOpening = IsIn(kNoBreakAfter, c);
  }
  return units;
}

void Print(std::string_view text) { PutText(stdout, text); }

std::string OptionHead(const CliOptionRow& row) {
  // Without a short name, four blanks stand in for "-x, " so that the long names line up.
  std::string head = row.shortName != 0 ? "-" + std::string(1, row.shortName) + ", " : "    ";
  head += "--" + std::string(row.name);
  if (!row.value.empty()) head += " " + std::string(row.value);
  return head;
}

// Which variable decides the collation, as SystemLocale reads them.
std::string CollationSource(const CodePage& page, const ITextSource& texts) {
  // The first one that is not empty wins: an empty LC_ALL falls through to LC_COLLATE.
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(name) + "=" + value;
  }
  return page.ToUtf8(texts.GetText("HelpNoneSet"));
}

class HelpPrinter {
 public:
  HelpPrinter(const CodePage& page, const ITextSource& texts) : page_(page), texts_(texts) {}

  // The text of `key`, in UTF-8.
  std::string Text(std::string_view key, std::initializer_list<std::string_view> args = {}) const {
    // The text is converted before it is filled in, so args must already be UTF-8.
    return FillIn(page_.ToUtf8(texts_.GetText(key)), args);
  }
  void Line(std::string_view utf8) const { Print(page_.FromUtf8(std::string(utf8) + "\n")); }
  void Paragraph(std::string_view utf8) const { Print(page_.FromUtf8(WrapText("", utf8, 0))); }
  // "  HEAD    text"; a head too wide for its column has the text on the lines below it.
  // Two blanks at least keep head and text apart, as help2man reads them.
  void Item(std::string_view head, std::string_view utf8) const {
    constexpr size_t kColumn = 28;
    std::string lead = "  " + std::string(head);
    // A head of 24 bytes makes a lead of 26 and just fits with its two blanks; one of 25 gets a
    // line of its own.
    if (lead.size() + 2 > kColumn) {
      Line(lead);
      lead.clear();
    }
    lead.resize(kColumn, ' ');
    Print(page_.FromUtf8(WrapText(std::move(lead), utf8, kColumn)));
  }

 private:
  const CodePage& page_;
  const ITextSource& texts_;
};

}  // namespace

std::string WrapText(std::string lead, std::string_view text, size_t indent) {
  std::string out;
  std::string line = std::move(lead);
  size_t width = 0;
  // Skips UTF-8 continuation bytes, so each character of lead counts as one column.
  for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  bool lineHasUnit = false;
  for (const Unit& unit : Units(text)) {
    const size_t gap = lineHasUnit && unit.blankBefore ? 1 : 0;
    // At width 78, a blank and a unit of width 1 would reach 80 and break the line; without the
    // blank, 79 fits. A unit wider than a whole line still goes out, since a line holding no unit
    // is not broken.
    if (lineHasUnit && width + gap + unit.width > kWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
      width = indent;
      lineHasUnit = false;
    }
    // After a break lineHasUnit is false, so the blank at the break is dropped.
    if (lineHasUnit && unit.blankBefore) {
      line += ' ';
      ++width;
    }
    line += unit.text;
    width += unit.width;
    lineHasUnit = true;
  }
  return out + line + "\n";
}

void PrintHelp(const SystemLocale& locale, const ITextSource& texts) {
  const CodePage& page = locale.Page();
  const HelpPrinter help(page, texts);
  help.Line(help.Text("HelpUsage"));
  help.Line("");
  help.Paragraph(help.Text("HelpIntro"));
  help.Line("");
  help.Paragraph(help.Text("HelpSources"));
  help.Line("");
  help.Line(help.Text("HelpOperations"));
  for (const CliOperation& op : CliOperations()) {
    help.Item(std::string(op.name) + (op.usage.empty() ? "" : " ") + std::string(op.usage),
              help.Text(OperationHelpKey(op.name)));
  }
  help.Line("");
  help.Line(help.Text("HelpOperationOptions"));
  for (const CliOptionRow& row : CliOptionTable()) {
    // Rows that name no operations are left for the general options further down.
    if (row.operations.empty()) continue;
    help.Item(OptionHead(row),
              "(" + std::string(row.operations) + ") " + help.Text(OptionHelpKey(row.name)));
  }
  Print(page.FromUtf8(WrapText("  ", help.Text("HelpRefused"), 2)));
  help.Line("");
  help.Line(help.Text("HelpOptions"));
  for (const CliOptionRow& row : CliOptionTable()) {
    if (row.operations.empty()) help.Item(OptionHead(row), help.Text(OptionHelpKey(row.name)));
  }
  const std::string& collation = locale.CollationLocale();
  help.Line("");
  // The list holds views of temporary strings, which live until this whole statement ends.
  help.Paragraph(
      help.Text("HelpCollation", {collation.empty() ? help.Text("HelpRootCollation") : collation,
                                  CollationSource(page, texts), page.Name(), CollationPlatform()}));
  help.Line("");
  help.Paragraph(help.Text("HelpLanguage"));
  help.Line("");
  help.Paragraph(help.Text("HelpStreams"));
  help.Line("");
  help.Line(help.Text("HelpExitStatus"));
  for (const char* status : {"0", "1", "2"}) {
    // The lead "  0  " is five columns wide, and the indent of 5 lines the later lines up with it.
    Print(page.FromUtf8(WrapText("  " + std::string(status) + "  ",
                                 help.Text(std::string("HelpExit") + status), 5)));
  }
  help.Line("");
  help.Line(help.Text("HelpHome", {TOLVARIX_SITE_URL}));
}

void PrintVersion(const CodePage& page, const ITextSource& texts) {
  const HelpPrinter help(page, texts);
  help.Line("tolvarix-cli (Tolvarix) " + std::string(kVersion));
  help.Line(kCopyright);
  help.Line(help.Text("VersionLicence"));
  help.Line(help.Text("VersionFree"));
  help.Line(help.Text("VersionNoWarranty"));
}

void PrintShortUsage(const ITextSource& texts) {
  std::string names;
  for (const CliOperation& op : CliOperations()) {
    names += (names.empty() ? "" : ", ") + std::string(op.name);
  }
  const std::string text = texts.GetText("HelpUsage") + "\n" +
                           FillIn(texts.GetText("HelpShortOperations"), {names}) + "\n" +
                           texts.GetText("HelpShortTry") + "\n";
  PutText(stderr, text);
}

}  // namespace tolvarix
