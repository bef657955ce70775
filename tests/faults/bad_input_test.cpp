// Bad input through the core and tolvarix-cli: binary bytes, huge lines, line ends only,
// control bytes, invalid UTF-8 and GBK bytes. Results are held against the reference
// model: nothing lost, nothing merged that differs by more than letter case.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/compare_no_case.h"
#include "fault_fixture.h"
#include "reference_model.h"
#include "tidy/list/address_file.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::CrLfLines;
using testing::ReferenceEntries;
using testing::RunCli;
using testing::TempDir;
using Lines = std::vector<std::string>;

std::string Join(const Lines& lines, std::string_view end) {
  std::string text;
  for (const std::string& l : lines) text += l + std::string(end);
  return text;
}

// The locale the child runs under, and the same locale in this process for the reference.
struct RunLocale {
  std::string name = "C.UTF-8";
  SystemLocale Locale() const { return SystemLocale::FromName(name); }
};

// Runs one operation over `source` and returns the output's lines.
Lines RunOperation(const TempDir& dir, const std::string& operation, const std::string& source,
                   std::vector<std::string> options = {}, const RunLocale& locale = {}) {
  std::string out = dir.Path("out-" + operation + ".txt");
  std::vector<std::string> args{operation, "-q"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", out, source});
  testing::ChildLimits limits;
  limits.env = {{"LC_ALL", locale.name}};
  ChildResult r = RunCli(args, limits);
  EXPECT_EQ(r.exitCode, 0) << operation << ": " << r.err;
  // Nothing on stderr but the one line that names a source which is not text of the
  // code page and, for a source with a NUL, the one line that names where it ends.
  // (in the locale's language: the line that names the source without a NUL).
  std::string err;
  size_t named = 0;
  for (size_t start = 0; start < r.err.size();) {
    const size_t end = std::min(r.err.find('\n', start), r.err.size());
    const std::string line = r.err.substr(start, end - start);
    start = end + 1;
    const bool page =
        line.find("'" + source + "'") != std::string::npos && line.find("NUL") == std::string::npos;
    named += page;
    if (!page) err += line + "\n";
  }
  EXPECT_LE(named, 1u) << operation << ": " << r.err;
  const bool nul = TempDir::Read(source).find('\0') != std::string::npos;
  EXPECT_TRUE(nul ? err.find("ends at a NUL byte in line ") != std::string::npos &&
                        std::count(err.begin(), err.end(), '\n') == 1
                  : err.empty())
      << operation << ": " << r.err;
  return CrLfLines(TempDir::Read(out));
}

// What must hold for every source, whatever its bytes: merge gives the entries back,
// group and scramble a permutation of them, exclude drops whole case groups, dedupe
// keeps one entry per case group, in order.
void CheckOperations(const TempDir& dir, const std::string& source, const std::string& bytes,
                     const RunLocale& runLocale = {}) {
  const SystemLocale locale = runLocale.Locale();
  const CodePage& page = locale.Page();
  Lines entries = ReferenceEntries(bytes);
  EXPECT_EQ(RunOperation(dir, "merge", source, {}, runLocale), entries);
  for (const std::string op : {"group", "scramble"}) {
    EXPECT_EQ(testing::AsMultiset(RunOperation(dir, op, source, {}, runLocale)),
              testing::AsMultiset(entries))
        << op;
  }
  {
    // Exclusion removes exactly the entries whose case group the exclusion file holds.
    Lines excluded;
    for (size_t i = 0; i < entries.size(); i += 3) excluded.push_back(entries[i]);
    std::string except = dir.Write("except.txt", Join(excluded, "\r\n"));
    auto groups = testing::CaseGroups(excluded, page);
    Lines expected;
    for (const std::string& e : entries) {
      if (!groups.contains(FoldedCodePoints(e, page))) expected.push_back(e);
    }
    EXPECT_EQ(RunOperation(dir, "exclude", source, {"--exclude", except}, runLocale), expected);
  }
  {
    Lines kept = RunOperation(dir, "dedupe", source, {}, runLocale);
    auto groups = testing::CaseGroups(entries, page);
    EXPECT_EQ(kept.size(), groups.size());
    std::set<std::u32string> seen;
    for (const std::string& k : kept) {
      auto folded = FoldedCodePoints(k, page);
      EXPECT_TRUE(groups.contains(folded)) << ::testing::PrintToString(k);
      EXPECT_TRUE(seen.insert(folded).second) << "kept twice: " << ::testing::PrintToString(k);
    }
    for (size_t i = 1; i < kept.size(); ++i) {
      EXPECT_LT(CompareNoCase(kept[i - 1], kept[i], locale), 0)
          << ::testing::PrintToString(kept[i - 1]) << " " << ::testing::PrintToString(kept[i]);
    }
  }
}

TEST(BadInputTest, BinaryFileWithEveryByteValue) {
  TempDir dir;
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    bytes += "x" + std::string(1, static_cast<char>(b)) + std::string(1, static_cast<char>(b));
    if (b % 7 == 0) bytes += '\n';
  }
  for (int b = 255; b >= 1; --b) bytes += static_cast<char>(b);
  bytes += std::string("\0after the NUL\n", 15);
  std::string source = dir.Write("binary.bin", bytes);
  CheckOperations(dir, source, bytes);
}

TEST(BadInputTest, LinesOfControlBytesOnlyAndOnlyLineEnds) {
  TempDir dir;
  Lines lines;
  for (int a = 1; a <= 0x20; ++a) {
    if (a == '\r' || a == '\n') continue;
    lines.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 1; b <= 0x20; b += 3) {
      if (b != '\r' && b != '\n')
        lines.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
  }
  lines.push_back("");
  lines.push_back(" a@b ");
  std::string bytes = Join(lines, "\n");
  CheckOperations(dir, dir.Write("controls.txt", bytes), bytes);

  std::string ends;
  std::mt19937 rng(7);
  for (int i = 0; i < 30000; ++i) ends += "\r\n\r\r\n\n"[rng() % 6];
  CheckOperations(dir, dir.Write("ends.txt", ends), ends);

  // A source list of control bytes only is blank.
  ChildResult blank = RunCli({"merge", "-q", "-o", dir.Path("out.txt"), " \t\x01", "\x1f"});
  EXPECT_EQ(blank.exitCode, 2);
  EXPECT_NE(blank.err.find(std::string(testing::kSourceBlank)), std::string::npos) << blank.err;
}

// Short tokens that make near-collisions: case pairs, folding specials, invalid UTF-8,
// GBK pairs (invalid as UTF-8) and the soft punctuation.
const std::string_view kTokens[] = {
    "a",
    "A",
    "b",
    "B",
    "k",
    "K",
    "s",
    "S",
    "@",
    ".",
    "-",
    "'",
    " ",
    "\t",
    "\xC3\xA9",
    "\xC3\x89",  // é É
    "\xC3\x9F",
    "\xE1\xBA\x9E",  // ß ẞ
    "\xE2\x84\xAA",  // Kelvin sign, folds to k
    "\xC5\xBF",      // long s, folds to s
    "\xCE\xA3",
    "\xCF\x83",
    "\xCF\x82",  // Σ σ ς
    "\x80",
    "\xBF",
    "\xC0\xAF",
    "\xC3",
    "\xE0\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xF5",
    "\xFE",
    "\xFF",
    "\xB0\xA1",
    "\xD6\xD0",
    "\xB0\x41",
    "\xB0\x61",
    "\x81\x40",  // GBK
};

Lines TrickyLines(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  Lines lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    size_t n = rng() % 6;
    for (size_t t = 0; t < n; ++t) line += kTokens[rng() % std::size(kTokens)];
    lines.push_back(line);
  }
  return lines;
}

TEST(BadInputTest, InvalidUtf8AndGbkBytesUnderUtf8AndGbkLocales) {
  TempDir dir;
  std::string bytes = Join(TrickyLines(20000, 1), "\r\n");
  std::string source = dir.Write("tricky.txt", bytes);
  CheckOperations(dir, source, bytes);
  // The same bytes under a GBK locale, where other byte pairs are characters.
  CheckOperations(dir, source, bytes, {"zh_CN.GBK"});
}

// CompareNoCase on its own: zero exactly when the folded code points are equal,
// antisymmetric, and a consistent order (a sorted sample is ordered pair by pair).
TEST(BadInputTest, CompareNoCaseStaysAnOrderOnBadBytes) {
  for (const char* localeName : {"C.UTF-8", "en_US.UTF-8", "zh_CN.GBK", "C"}) {
    SCOPED_TRACE(localeName);
    SystemLocale locale = SystemLocale::FromName(localeName);
    Lines sample = TrickyLines(300, 2);
    for (size_t i = 0; i < sample.size(); ++i) {
      for (size_t j = 0; j < sample.size(); ++j) {
        const std::string& a = sample[i];
        const std::string& b = sample[j];
        int ab = CompareNoCase(a, b, locale);
        bool same = FoldedCodePoints(a, locale.Page()) == FoldedCodePoints(b, locale.Page());
        ASSERT_EQ(ab == 0, same) << ::testing::PrintToString(a) << " "
                                 << ::testing::PrintToString(b);
        int ba = CompareNoCase(b, a, locale);
        ASSERT_EQ(ab<0, ba> 0) << ::testing::PrintToString(a) << " " << ::testing::PrintToString(b);
      }
    }
    std::sort(sample.begin(), sample.end(), [&](const std::string& a, const std::string& b) {
      return CompareNoCase(a, b, locale) < 0;
    });
    for (size_t i = 0; i < sample.size(); ++i) {
      for (size_t j = i + 1; j < sample.size(); ++j) {
        ASSERT_LE(CompareNoCase(sample[i], sample[j], locale), 0)
            << ::testing::PrintToString(sample[i]) << " " << ::testing::PrintToString(sample[j]);
      }
    }
  }
}

TEST(BadInputTest, SingleLineOf64MiB) {
  TempDir dir;
  std::string line(size_t{64} << 20, 'a');
  for (size_t i = 0; i < line.size(); i += 4099) line[i] = static_cast<char>('A' + i % 26);
  std::string bytes = line + "\n@" + line.substr(0, 1000);
  std::string source = dir.Write("huge.txt", bytes);
  std::string out = dir.Path("out.txt");
  ChildResult r = RunCli({"merge", "-q", "-o", out, source});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(TempDir::Read(out) == line + "\r\n@" + line.substr(0, 1000) + "\r\n");
  for (const std::string op : {"group", "dedupe"}) {
    r = RunCli({op, "-q", "-o", out, source});
    EXPECT_EQ(r.exitCode, 0) << op << ": " << r.err;
    EXPECT_EQ(std::filesystem::file_size(out), bytes.size() + 3) << op;
  }
}

TEST(BadInputTest, KeywordsOfCommasQuotesAndControlBytes) {
  TempDir dir;
  Lines entries{"a@b",
                "\"quoted\"@x",
                "co,mma@y",
                "tab\there@z",
                "\x01"
                "ctl@w",
                "",
                " ",
                "plain@v",
                "AB CD@u",
                "abcd@t"};
  std::string source = dir.Write("source.txt", Join(entries, "\n"));
  const std::string boxes[] = {
      ",,,",   " , , ",       "\"",    "\"quoted\"", "\x01", "\x01,\x02", ",",
      "tab\t", "\"a\",\"b\"", "ab cd", "co,mma",     "\x7f", "@",
  };
  for (const std::string& box : boxes) {
    SCOPED_TRACE(::testing::PrintToString(box));
    EXPECT_EQ(RunOperation(dir, "delete", source, {"--keywords", box}),
              testing::ReferenceDelete(entries, box));
  }
}

TEST(BadInputTest, SuffixesOfCommasQuotesAndControlBytes) {
  TempDir dir;
  Lines entries{"a@b", "", " x "};
  std::string source = dir.Write("source.txt", Join(entries, "\n"));
  const std::string suffixes[] = {",", "\"", "\"\",\"", " , ", "\x01\x1f\x7f", "\t", ""};
  for (const std::string& suffix : suffixes) {
    SCOPED_TRACE(::testing::PrintToString(suffix));
    Lines expected;
    for (const std::string& e : entries) expected.push_back(e + suffix);
    EXPECT_EQ(RunOperation(dir, "append", source, {"--suffix", suffix}), expected);
  }
}

}  // namespace
}  // namespace tolvarix
