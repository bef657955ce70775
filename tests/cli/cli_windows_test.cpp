// Runs the built tolvarix-cli.exe on Windows (or wine) on lists with CR LF, case variants and
// text outside ASCII: in the code page of the run (1252, or 936 as on Chinese Windows) and
// in UTF-8 read with --source-encoding. Then a missing source and a read-only target.
// ctest runs these once per code page: wine takes it from the locale it starts in.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "faults/child_process.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::RunCli;
using testing::TempDir;
using Lines = std::vector<std::string>;

// UTF-8 text in the run's code page; nothing when the page cannot hold all of it.
std::optional<std::string> InPage(std::string_view utf8) {
  const std::wstring wide = testing::WideOfUtf8(utf8);
  if (wide.empty()) return std::string();
  BOOL lossy = FALSE;
  const int size =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        bytes.data(), size, nullptr, &lossy);
  if (lossy) return std::nullopt;
  return bytes;
}

std::string Page(std::string_view utf8) {
  std::optional<std::string> bytes = InPage(utf8);
  EXPECT_TRUE(bytes) << "the run's code page " << ::GetACP() << " cannot hold " << utf8;
  return bytes.value_or(std::string());
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

Lines SplitCrLf(std::string_view text) {
  Lines lines;
  for (size_t end; (end = text.find("\r\n")) != std::string_view::npos;) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  EXPECT_TRUE(text.empty()) << "not ended by CR LF: " << text;
  return lines;
}

// The numbers of the report line, in order ("...[6]..., ...[9]..." gives 6, 9), whatever its
// language.
std::vector<long> ReportCounts(std::string_view report) {
  std::vector<long> counts;
  for (size_t open; (open = report.find('[')) != std::string_view::npos;) {
    const size_t close = report.find(']', open);
    if (close == std::string_view::npos) break;
    counts.push_back(std::stol(std::string(report.substr(open + 1, close - open - 1))));
    report.remove_prefix(close + 1);
  }
  return counts;
}

// One entry of a test list: its text (UTF-8 here), the class of the entries equal to it in
// every letter's case, and the class of its domain.
struct Entry {
  std::string_view text;
  int equal;
  int domain;
};

// A list for one code page, with what every platform's comparison must agree on.
struct TestList {
  std::vector<Entry> entries;
  // Pairs of classes the comparison orders so (pinyin for the Chinese names; a < z).
  std::vector<std::pair<int, int>> before;
  std::map<int, std::string_view> md5;  // of each class's sender form
  std::string_view suffix, keyword;
  std::vector<std::string_view> excluded;  // written to the exclusion file
  std::vector<int> excludedClasses;
  std::string_view domainCounts;  // the head of stats --format csv
  std::string_view csv, column;   // for extract: a table and the name of its address column
  Lines csvAddresses;
};

const TestList& ListOfThisPage() {
  // 936: Chinese names and domains beside ASCII case variants.
  static const TestList kChinese{{{"Zhang@Example.com", 0, 0},
                                  {"张三@例子.中国", 1, 1},
                                  {"zhang@example.com", 0, 0},
                                  {"李四@example.com", 2, 0},
                                  {"ZHANG@EXAMPLE.COM", 0, 0},
                                  {"王五@例子.中国", 3, 1},
                                  {"bob@mail.test", 4, 2},
                                  {"张三@例子.中国", 1, 1},
                                  {"Bob@Mail.Test", 4, 2}},
                                 {{2, 3}, {3, 1}, {4, 0}},
                                 {{0, "e9dd355daaabcf66a0b1c3575359beef"},
                                  {1, "0e87076e9011e08d74bad298744cadcc"},
                                  {2, "712f932ae40a8efe3889c5aa398e830c"},
                                  {3, "f9f655699df6ba4b31ecceb9c2beb7a6"},
                                  {4, "49816933c3c5ce6bb7eb4bdf2577fb4d"}},
                                 ";备注",
                                 "张",
                                 {"BOB@mail.test", "李四@EXAMPLE.com"},
                                 {4, 2},
                                 "domain,count\r\nexample.com,4\r\n例子.中国,3\r\nmail.test,2\r\n",
                                 "姓名,邮箱\r\n张三,张三@例子.中国\r\nBob,Bob@Mail.Test\r\n",
                                 "邮箱",
                                 {"张三@例子.中国", "Bob@Mail.Test"}};
  // 1252: letters outside ASCII in both cases.
  static const TestList kWestern{
      {{"Zhang@Example.com", 0, 0},
       {"Émile@Exemple.fr", 1, 1},
       {"zhang@example.com", 0, 0},
       {"zoë@exemple.fr", 2, 1},
       {"ZHANG@EXAMPLE.COM", 0, 0},
       {"ÉMILE@EXEMPLE.FR", 1, 1},
       {"bob@mail.test", 3, 2},
       {"émile@exemple.fr", 1, 1},
       {"Bob@Mail.Test", 3, 2},
       {"ZOË@EXEMPLE.FR", 2, 1}},
      {{3, 1}, {1, 0}, {0, 2}},
      {{0, "e9dd355daaabcf66a0b1c3575359beef"},
       {1, "38570b70da63b2aa44b98bc32041dd1e"},
       {2, "fefae09e73e7ba567f66dbde17bdd51f"},
       {3, "49816933c3c5ce6bb7eb4bdf2577fb4d"}},
      ";é",
      "ë",
      {"BOB@mail.test", "émile@EXEMPLE.fr"},
      {3, 1},
      "domain,count\r\nexemple.fr,5\r\nexample.com,3\r\nmail.test,2\r\n",
      "Nom,Adresse électronique\r\nÉmile,Émile@Exemple.fr\r\nBob,Bob@Mail.Test\r\n",
      "Adresse électronique",
      {"Émile@Exemple.fr", "Bob@Mail.Test"}};
  return ::GetACP() == 936 ? kChinese : kWestern;
}

class CliWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::GetACP() != 936 && ::GetACP() != 1252) {
      GTEST_SKIP() << "lists are written for code pages 936 and 1252, not " << ::GetACP();
    }
    for (const Entry& e : list.entries) entries.push_back(Page(e.text));
  }

  // The run's list as a source file: in the run's code page, or in UTF-8.
  std::string Source(bool utf8) const {
    std::string text;
    for (const Entry& e : list.entries) text += std::string(utf8 ? e.text : Page(e.text)) + "\r\n";
    return dir.Write(utf8 ? "list-utf8.txt" : "list.txt", text);
  }

  // The class of each of `lines`, by equality or by domain.
  std::vector<int> Classes(const Lines& lines, int Entry::*by) const {
    std::vector<int> classes;
    for (const std::string& line : lines) {
      const auto at = std::find(entries.begin(), entries.end(), line);
      EXPECT_NE(at, entries.end()) << "not in the list: " << line;
      if (at != entries.end()) classes.push_back(list.entries[at - entries.begin()].*by);
    }
    return classes;
  }

  // Every class of `classes` in one run of neighbours, the pairs of `before` in order.
  void ExpectSortedAsTheComparison(const std::vector<int>& classes) const {
    std::vector<int> runs;
    for (const int c : classes) {
      if (runs.empty() || runs.back() != c) runs.push_back(c);
    }
    EXPECT_EQ(std::set<int>(runs.begin(), runs.end()).size(), runs.size())
        << "equal entries apart: " << ::testing::PrintToString(classes);
    for (const auto& [first, second] : list.before) {
      const auto a = std::find(runs.begin(), runs.end(), first);
      const auto b = std::find(runs.begin(), runs.end(), second);
      EXPECT_LT(a, b) << "class " << first << " must come before class " << second << ": "
                      << ::testing::PrintToString(classes);
    }
  }

  Lines EntriesWithout(const std::vector<int>& classes) const {
    Lines kept;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (std::count(classes.begin(), classes.end(), list.entries[i].equal) == 0) {
        kept.push_back(entries[i]);
      }
    }
    return kept;
  }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Root())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  const TestList& list = ListOfThisPage();
  Lines entries;  // in the run's code page
  TempDir dir;
};

// Each operation on the list, then the same on the list in UTF-8 converted by
// --source-encoding: the bytes written and the counts are the same.
TEST_F(CliWindowsTest, EveryOperationOnTheListInTheCodePageAndInUtf8) {
  const std::string out = dir.Path("out.txt");
  const std::string exclusions = dir.Write("exclude.txt", [&] {
    Lines lines;
    for (const std::string_view e : list.excluded) lines.push_back(Page(e));
    return Joined(lines);
  }());
  const size_t n = entries.size();
  struct Operation {
    std::string name;
    std::vector<std::string> args;
    bool toStdout;  // no -o: what it writes is on stdout
    std::function<void(const std::string& written, const std::vector<long>& counts)> check;
  };
  const std::vector<Operation> operations = {
      {"merge",
       {},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         EXPECT_EQ(w, Joined(entries));
         EXPECT_EQ(c, (std::vector<long>{long(n), long(n)}));
       }},
      {"append",
       {"--suffix", std::string(list.suffix)},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         Lines suffixed = entries;
         for (std::string& e : suffixed) e += Page(list.suffix);
         EXPECT_EQ(w, Joined(suffixed));
         EXPECT_EQ(c, (std::vector<long>{long(n), long(n)}));
       }},
      {"delete",
       {"--keywords", std::string(list.keyword) + ",BOB"},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         // The keyword comes through the wide command line in the run's code page.
         Lines kept;
         for (const std::string& e : entries) {
           std::string lower = e;
           for (char& ch : lower)
             ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
           if (e.find(Page(list.keyword)) == std::string::npos &&
               lower.find("bob") == std::string::npos) {
             kept.push_back(e);
           }
         }
         EXPECT_LT(kept.size(), n - 2);
         EXPECT_EQ(w, Joined(kept));
         EXPECT_EQ(c, (std::vector<long>{long(kept.size()), long(n)}));
       }},
      {"exclude",
       {"--exclude", exclusions},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         const Lines kept = EntriesWithout(list.excludedClasses);
         EXPECT_EQ(w, Joined(kept));
         EXPECT_EQ(c, (std::vector<long>{long(kept.size()), long(n), 2}));
       }},
      {"dedupe",
       {},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         const std::vector<int> classes = Classes(SplitCrLf(w), &Entry::equal);
         EXPECT_EQ(std::set<int>(classes.begin(), classes.end()).size(), list.md5.size());
         EXPECT_EQ(classes.size(), list.md5.size()) << "one of each class";
         ExpectSortedAsTheComparison(classes);
         EXPECT_EQ(c, (std::vector<long>{long(list.md5.size()), long(n)}));
       }},
      {"scramble",
       {},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         Lines sorted = SplitCrLf(w);
         ExpectSortedAsTheComparison(Classes(sorted, &Entry::equal));
         std::sort(sorted.begin(), sorted.end());
         Lines all = entries;
         std::sort(all.begin(), all.end());
         EXPECT_EQ(sorted, all);
         EXPECT_EQ(c, (std::vector<long>{long(n), long(n)}));
       }},
      {"group",
       {},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         Lines grouped = SplitCrLf(w);
         std::vector<int> domains = Classes(grouped, &Entry::domain);
         domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
         EXPECT_EQ(std::set<int>(domains.begin(), domains.end()).size(), domains.size())
             << "a domain's addresses apart: " << w;
         std::sort(grouped.begin(), grouped.end());
         Lines all = entries;
         std::sort(all.begin(), all.end());
         EXPECT_EQ(grouped, all);
         EXPECT_EQ(c, (std::vector<long>{long(n), long(n)}));
       }},
      {"keys",
       {},
       false,
       [&](const std::string& w, const std::vector<long>&) {
         const Lines lines = SplitCrLf(w);
         ASSERT_EQ(lines.size(), n);
         std::map<int, std::string> keyOfClass;
         std::set<std::string> keys;
         for (size_t i = 0; i < n; ++i) {
           const size_t tab = lines[i].find('\t');
           ASSERT_NE(tab, std::string::npos) << lines[i];
           EXPECT_EQ(lines[i].substr(tab + 1), entries[i]);
           const std::string key = lines[i].substr(0, tab);
           auto [at, added] = keyOfClass.emplace(list.entries[i].equal, key);
           EXPECT_EQ(at->second, key) << "case variants with keys apart: " << entries[i];
           if (added) {
             EXPECT_TRUE(keys.insert(key).second) << "two classes, one key: " << key;
           }
         }
       }},
      {"check",
       {},
       false,
       [&](const std::string& w, const std::vector<long>& c) {
         EXPECT_EQ(w, Joined(entries));
         EXPECT_EQ(c, (std::vector<long>{long(n), long(n)}));
       }},
      {"hash",
       {"--algorithm", "md5"},
       false,
       [&](const std::string& w, const std::vector<long>&) {
         // Case variants hash alike: the sender form is lower case, in UTF-8.
         Lines digests;
         for (const Entry& e : list.entries) digests.emplace_back(list.md5.at(e.equal));
         EXPECT_EQ(w, Joined(digests));
       }},
      {"stats",
       {"--format", "csv"},
       true,
       [&](const std::string& w, const std::vector<long>&) {
         EXPECT_TRUE(w.starts_with(Page(list.domainCounts))) << w;
         EXPECT_NE(w.find("\r\nvalid," + std::to_string(n) + "\r\n"), std::string::npos) << w;
       }},
  };
  for (const bool utf8 : {false, true}) {
    const std::string source = Source(utf8);
    std::vector<std::string> encoding;
    if (utf8) encoding = {"--source-encoding", "UTF-8"};
    for (const Operation& op : operations) {
      SCOPED_TRACE(op.name + (utf8 ? " of the list in UTF-8" : " of the list in the code page"));
      std::vector<std::string> args = {op.name};
      args.insert(args.end(), op.args.begin(), op.args.end());
      args.insert(args.end(), encoding.begin(), encoding.end());
      if (!op.toStdout) args.insert(args.end(), {"-o", out});
      args.push_back(source);
      const ChildResult r = RunCli(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      op.check(op.toStdout ? r.out : TempDir::Read(out), ReportCounts(r.out));
      fs::remove(out);
    }
  }
}

TEST_F(CliWindowsTest, SplitAndExtractInTheCodePageAndInUtf8) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "the list in UTF-8" : "the list in the code page");
    std::vector<std::string> encoding;
    if (utf8) encoding = {"--source-encoding", "UTF-8"};
    // Pieces of four, named after the output, in the list's order.
    std::vector<std::string> args = {"split", "--size", "4", "-o", dir.Path("part.txt")};
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.push_back(Source(utf8));
    ChildResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (size_t piece = 0; piece * 4 < entries.size(); ++piece) {
      const Lines want(
          entries.begin() + static_cast<std::ptrdiff_t>(piece * 4),
          entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), piece * 4 + 4)));
      const std::string name = dir.Path("part" + std::to_string(piece + 1) + ".txt");
      EXPECT_EQ(TempDir::Read(name), Joined(want)) << name;
      fs::remove(name);
    }
    // The column is named in the run's code page, through the wide command line.
    const std::string table = dir.Write("table.csv", utf8 ? std::string(list.csv) : Page(list.csv));
    args = {"extract", "--column", std::string(list.column), "-o", dir.Path("out.txt")};
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.push_back(table);
    r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Lines addresses;
    for (const std::string& a : list.csvAddresses) addresses.push_back(Page(a));
    EXPECT_EQ(TempDir::Read(dir.Path("out.txt")), Joined(addresses));
  }
}

// The two entries differ only in case, and the sort exchanges two equal entries.
TEST_F(CliWindowsTest, DedupeOfTwoCaseVariantsKeepsTheSecond) {
  const ChildResult r = RunCli({"dedupe", "-q", dir.Write("two.txt", "x@y\r\nX@Y\r\n")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "X@Y\r\n");
}

TEST_F(CliWindowsTest, MissingSourceExitsOneAndWritesNothing) {
  const std::string missing = dir.Path("missing.txt");
  for (const std::string_view operation : {"merge", "dedupe", "split", "exclude"}) {
    SCOPED_TRACE(std::string(operation));
    std::vector<std::string> args = {std::string(operation), "-o", dir.Path("out.txt")};
    if (operation == "exclude") args.insert(args.end(), {"--exclude", Source(false)});
    args.push_back(missing);
    const ChildResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    // Only the exclusion file the test wrote: no output, no temporary.
    EXPECT_EQ(Names(),
              operation == "exclude" ? std::set<std::string>{"list.txt"} : std::set<std::string>{});
    EXPECT_FALSE(fs::exists(dir.Path("out.txt")));
  }
}

// A target with the read-only attribute is refused with the system's reason, and neither its
// bytes nor its attribute change.
TEST_F(CliWindowsTest, ReadOnlyTargetIsRefusedAndKept) {
  const std::string target = dir.Write("target.txt", "kept\r\n");
  const std::wstring wide = testing::WideOfUtf8(target);
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  for (const std::string_view operation : {"merge", "dedupe", "append"}) {
    SCOPED_TRACE(std::string(operation));
    const ChildResult r = RunCli({std::string(operation), "-o", target, Source(false)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    EXPECT_EQ(TempDir::Read(target), "kept\r\n");
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Names(), (std::set<std::string>{"list.txt", "target.txt"})) << "a temporary is left";
  }
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace tolvarix
