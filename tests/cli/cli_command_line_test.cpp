// The command line as scripts use it: option conventions, unreadable inputs, pipes,
// exit statuses and the texts on each stream, through the built program. Each row runs
// in a fresh folder holding a.txt, b.txt and x.txt; the row names every file the folder
// holds afterwards, with its bytes.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faults/child_process.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::TempDir;
using Files = std::map<std::string, std::string>;

const Files kStart = {
    {"a.txt", "a@x\nB@y\n"},
    {"b.txt", "b@y\r\nc@z\r\n"},
    {"x.txt", "A@X\n"},
};

Files With(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

std::string Report(int out, int in) {
  return "整理完成！最后输出总个数[" + std::to_string(out) + "], 原总个数[" + std::to_string(in) +
         "]！\n";
}

Files FolderFiles(const TempDir& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir.Root())) {
    files[e.path().filename().string()] =
        e.is_regular_file() ? TempDir::Read(e.path().string()) : std::string("<not a file>");
  }
  return files;
}

struct Row {
  std::vector<std::string> args;
  int status;
  std::string out;     // stdout, exactly
  std::string errHas;  // a piece of stderr; empty when stderr must be empty
  Files files;         // the folder afterwards
  std::optional<std::string> input = std::nullopt;  // standard input through a pipe
};

ChildResult RunIn(const TempDir& dir, const Row& row) {
  testing::ChildLimits limits;
  limits.workDir = dir.Root().string();
  limits.input = row.input;
  limits.timeout = std::chrono::seconds(60);
  return testing::RunCli(row.args, limits);
}

// Every line on stderr is the program's own: it starts with its name.
void ExpectNamedLines(const std::string& err) {
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    EXPECT_EQ(err.compare(start, 14, "tolvarix-cli: "), 0) << err;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += "'" + a + "' ";
    SCOPED_TRACE(line);
    TempDir dir;
    for (const auto& [name, bytes] : kStart) dir.Write(name, bytes);
    ChildResult r = RunIn(dir, row);
    EXPECT_EQ(r.exitCode, row.status) << r.err;
    EXPECT_EQ(r.out, row.out);
    if (row.errHas.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(row.errHas), std::string::npos) << r.err;
    }
    if (row.status != 0) ExpectNamedLines(r.err);
    EXPECT_EQ(FolderFiles(dir), row.files);
  }
}

TEST(CliCommandLineTest, OptionsTheWayGetoptTakesThem) {
  const Files merged = With(kStart, {{"out.txt", "a@x\r\nB@y\r\nb@y\r\nc@z\r\n"}});
  const std::string both = Report(4, 4);
  CheckRows({
      {{"merge", "-oout.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      {{"merge", "--output=out.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      {{"merge", "--output", "out.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      {{"merge", "-qo", "out.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      {{"merge", "--out=out.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      // Options may follow the sources, and the operation may follow options.
      {{"merge", "a.txt", "b.txt", "-o", "out.txt", "-q"}, 0, both, "", merged},
      {{"-q", "merge", "-o", "out.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      // After "--" a name that starts with "-" is a source.
      {{"merge", "--skip-unreadable", "-o", "out.txt", "--", "-q.txt", "a.txt"},
       0,
       Report(2, 2),
       "skipped source '-q.txt'",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}})},
      {{"merge", "-o", "out.txt", "-o", "other.txt", "a.txt"},
       2,
       "",
       "given more than once",
       kStart},
      {{"merge", "-o", "out.txt", "--output=other.txt", "a.txt"},
       2,
       "",
       "given more than once",
       kStart},
      {{"split", "--size", "1", "--size", "2", "-o", "s.txt", "a.txt"},
       2,
       "",
       "'--size' given more than once",
       kStart},
      {{"merge", "-o"}, 2, "", "option '-o' needs a value", kStart},
      {{"merge", "a.txt", "--output"}, 2, "", "option '--output' needs a value", kStart},
      {{"merge", "--quiet=yes", "-o", "out.txt", "a.txt"},
       2,
       "",
       "'--quiet' takes no value",
       kStart},
      {{"merge", "--bogus", "-o", "out.txt", "a.txt"}, 2, "", "unknown option '--bogus'", kStart},
      {{"merge", "-z", "-o", "out.txt", "a.txt"}, 2, "", "unknown option '-z'", kStart},
      {{"merge", "--s", "-o", "out.txt", "a.txt"}, 2, "", "'--s' is ambiguous", kStart},
      {{"nosuch", "-o", "out.txt", "a.txt"}, 2, "", "unknown operation 'nosuch'", kStart},
      {{"-q"}, 2, "", "no operation given", kStart},
      {{"merge", "--size", "2", "-o", "out.txt", "a.txt"},
       2,
       "",
       "'--size' does not belong to 'merge'",
       kStart},
  });
}

TEST(CliCommandLineTest, OperationValuesThatAreRefused) {
  CheckRows({
      {{"split", "--size", "+-2", "-o", "s.txt", "a.txt"}, 2, "", "not '+-2'", kStart},
      {{"split", "--size", "--2", "-o", "s.txt", "a.txt"}, 2, "", "not '--2'", kStart},
      {{"split", "--size", " 2", "-o", "s.txt", "a.txt"}, 2, "", "not ' 2'", kStart},
      {{"split", "--size", "0", "-o", "s.txt", "a.txt"}, 2, "", "at least 1", kStart},
      {{"split", "--size=+1", "-o", "s.txt", "a.txt"},
       0,
       "整理完成！\n",
       "",
       With(kStart, {{"s1.txt", "a@x\r\n"}, {"s2.txt", "B@y\r\n"}})},
      {{"delete", "-o", "out.txt", "a.txt"}, 2, "", "delete needs --keywords", kStart},
      {{"exclude", "-o", "out.txt", "a.txt"}, 2, "", "排除地址文件为空，请输入！", kStart},
      // An empty keyword text is still asked for: the window's empty box.
      {{"delete", "--keywords", "", "-o", "out.txt", "a.txt"},
       0,
       Report(2, 2),
       "",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}})},
  });
}

TEST(CliCommandLineTest, HelpVersionAndTheBareCall) {
  TempDir dir;
  Row bare{{}, 2, "", "", kStart};
  ChildResult r = RunIn(dir, bare);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  EXPECT_TRUE(r.err.starts_with("Usage: tolvarix-cli OPERATION")) << r.err;
  EXPECT_NE(r.err.find("\nTry 'tolvarix-cli --help'"), std::string::npos) << r.err;

  r = RunIn(dir, {{"--version"}, 0, "", "", {}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("tolvarix-cli (Tolvarix) " TOLVARIX_TEST_VERSION "\n")) << r.out;
  EXPECT_EQ(r.err, "");

  testing::ChildLimits limits;
  limits.env = {{"LC_ALL", "de_DE.UTF-8"}};
  r = testing::RunCli({"--help"}, limits);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  for (const char* piece :
       {"Exit status:\n  0  done\n  1  a file could not be read or written, or memory ran out\n"
        "  2  the command line was refused\n",
        "LC_COLLATE", "LC_ALL=de_DE.UTF-8", "--skip-unreadable", "--version"}) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  }
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LT(end - start, 80u) << r.out.substr(start, end - start);
  }
}

}  // namespace
}  // namespace tolvarix
