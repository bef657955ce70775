// The command line as scripts use it: option conventions, unreadable inputs, pipes,
// exit statuses and the texts on each stream, through the built program. Each row runs
// in a fresh folder holding a.txt, b.txt and x.txt; the row names every file the folder
// holds afterwards, with its bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/terminal_text.h"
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
    {"empty.txt", ""},
};

Files With(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

std::string Report(int out, int in) {
  return "Done! Addresses written [" + std::to_string(out) + "], addresses read [" +
         std::to_string(in) + "]!\n";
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
  bool namedPipe = false;  // the folder also holds "pipe", a named pipe no one writes to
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
    if (row.namedPipe) {
      ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    }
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
      {{"merge", "-qo", "out.txt", "a.txt", "b.txt"}, 0, "", "", merged},
      {{"merge", "--out=out.txt", "a.txt", "b.txt"}, 0, both, "", merged},
      // Options may follow the sources, and the operation may follow options.
      {{"merge", "a.txt", "b.txt", "-o", "out.txt", "-q"}, 0, "", "", merged},
      {{"-q", "merge", "-o", "out.txt", "a.txt", "b.txt"}, 0, "", "", merged},
      // After "--" a name that starts with "-" is a source.
      {{"merge", "-o", "out.txt", "--", "-q.txt"}, 1, "", "cannot read source '-q.txt'", kStart},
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
       "Done!\n",
       "2 pieces: s1.txt ... s2.txt",
       With(kStart, {{"s1.txt", "a@x\r\n"}, {"s2.txt", "B@y\r\n"}})},
      {{"delete", "-o", "out.txt", "a.txt"}, 2, "", "delete needs --keywords", kStart},
      {{"exclude", "-o", "out.txt", "a.txt"},
       2,
       "",
       "The exclusion file is empty, please enter it!",
       kStart},
      // An empty keyword text is still asked for: the window's empty box.
      {{"delete", "--keywords", "", "-o", "out.txt", "a.txt"},
       0,
       Report(2, 2),
       "",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}})},
  });
}

TEST(CliCommandLineTest, UnreadableInputsStopTheRunUnlessSkipped) {
  CheckRows({
      // Nothing is written, and every input that cannot be read is named.
      {{"merge", "-o", "a.txt", "a.txt", "missing.txt", "nowhere/b.txt"},
       1,
       "",
       "cannot read source 'missing.txt': no such file",
       kStart},
      {{"merge", "-o", "out.txt", ".", "a.txt"},
       1,
       "",
       "cannot read source '.': is a folder",
       kStart},
      {{"merge", "-o", "out.txt", "a.txt", "/dev/zero"},
       1,
       "",
       "cannot read source '/dev/zero': not a regular file",
       kStart},
      {{"exclude", "--exclude", "missing.txt", "-o", "out.txt", "a.txt"},
       1,
       "",
       "cannot read exclusion file 'missing.txt': no such file",
       kStart},
      {{"exclude", "--exclude", "x.txt", "--exclude", ".", "-o", "out.txt", "missing.txt"},
       1,
       "",
       "cannot read exclusion file '.': is a folder",
       kStart},
      // --skip-unreadable: named, left out, and the run goes on.
      {{"merge", "--skip-unreadable", "-o", "out.txt", "missing.txt", "a.txt"},
       0,
       Report(2, 2),
       "warning: skipped source 'missing.txt': no such file",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}})},
      {{"exclude", "--skip-unreadable", "--exclude", "missing.txt", "--exclude", "x.txt", "-o",
        "out.txt", "a.txt"},
       0,
       "Done! Addresses written [1], addresses read [2], exclusion addresses [1]!\n",
       "exclusion file 'missing.txt' not read: no such file",
       With(kStart, {{"out.txt", "B@y\r\n"}})},
      // An empty source is not an unreadable one.
      {{"merge", "-o", "out.txt", "empty.txt", "a.txt"},
       0,
       Report(2, 2),
       "",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}})},
  });
}

TEST(CliCommandLineTest, SeveralExclusionFilesAreAllApplied) {
  CheckRows({
      {{"exclude", "--exclude", "x.txt", "--exclude=b.txt", "-o", "out.txt", "a.txt", "b.txt"},
       0,
       "Done! Addresses written [0], addresses read [4], exclusion addresses [3]!\n",
       "",
       With(kStart, {{"out.txt", ""}})},
      {{"exclude", "--exclude", "x.txt", "--exclude", "x.txt", "-o", "out.txt", "a.txt"},
       0,
       "Done! Addresses written [1], addresses read [2], exclusion addresses [2]!\n",
       "",
       With(kStart, {{"out.txt", "B@y\r\n"}})},
      {{"exclude", "--exclude", "x.txt", "--exclude", " ", "-o", "out.txt", "a.txt"},
       2,
       "",
       "The exclusion file is empty, please enter it!",
       kStart},
  });
}

TEST(CliCommandLineTest, StandardStreamsAndPipes) {
  CheckRows({
      {{"merge", "-o", "out.txt", "a.txt", "-"},
       0,
       Report(4, 4),
       "",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\nz@w\r\n\r\n"}}),
       "z@w\n\n"},
      {{"scramble", "-o", "-", "-", "x.txt"}, 0, "A@X\r\nc@z\r\n", Report(2, 2), kStart, "c@z\n"},
      {{"exclude", "--exclude", "-", "-o", "-", "a.txt", "b.txt"},
       0,
       "a@x\r\nc@z\r\n",
       "Done! Addresses written [2], addresses read [4], exclusion addresses [1]!",
       kStart,
       "b@Y\n"},
      {{"merge", "-o", "out.txt", "/dev/stdin"},
       0,
       Report(1, 1),
       "",
       With(kStart, {{"out.txt", "p@q\r\n"}}),
       "p@q"},
      {{"merge", "-o", "-", "-", "-"},
       2,
       "",
       "standard input ('-') can be read only once",
       kStart,
       ""},
      {{"split", "-o", "-", "a.txt"}, 2, "", "cannot use -o -", kStart},
      // As for sort: no source is standard input, no -o standard output, and the report
      // then goes to stderr; -q prints nothing on success.
      {{"merge"}, 0, "p@q\r\nr@s\r\n", "Done! Addresses written [2]", kStart, "p@q\nr@s"},
      {{"dedupe", "-q"}, 0, "p@q\r\n", "", kStart, "p@q\np@q\n"},
      {{"merge", "a.txt", "b.txt"}, 0, "a@x\r\nB@y\r\nb@y\r\nc@z\r\n", "[4]", kStart},
      {{"exclude", "--exclude", "x.txt", "-o", "out.txt"},
       0,
       "Done! Addresses written [1], addresses read [2], exclusion addresses [1]!\n",
       "",
       With(kStart, {{"out.txt", "b@y\r\n"}}),
       "A@x\nb@y\n"},
      {{"merge", "-q", "-o", "out.txt", "a.txt"},
       0,
       "",
       "",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}})},
      // split still needs -o; an exclusion file "-" needs the sources named.
      {{"split", "a.txt"}, 2, "", "split writes numbered files named after OUTPUT", kStart},
      {{"split"}, 2, "", "needs -o OUTPUT", kStart, "p@q\n"},
      {{"exclude", "--exclude", "-", "-o", "out.txt"},
       2,
       "",
       "standard input ('-') can be read only once",
       kStart,
       "p@q\n"},
      // A named pipe that no program writes to is empty, and nothing waits for one.
      {{"merge", "-o", "out.txt", "pipe", "a.txt"},
       0,
       Report(2, 2),
       "",
       With(kStart, {{"out.txt", "a@x\r\nB@y\r\n"}, {"pipe", "<not a file>"}}),
       std::nullopt,
       true},
  });
}

// A list piped in goes through in chunks, as a file does: read whole, these 128 MiB
// alone would pass the bound. The shell makes the list, so that the test's own memory is
// not counted in the program's peak.
TEST(CliCommandLineTest, APipedListStreamsInBoundedMemory) {
  if (testing::kSanitizedBuild) GTEST_SKIP() << "the sanitizers' memory is not the program's";
  constexpr size_t kLines = 7'895'160;  // of "user@example.com\n", 17 bytes
  TempDir dir;
  testing::ChildLimits limits;
  limits.workDir = dir.Root().string();
  limits.timeout = std::chrono::seconds(120);
  ChildResult r = testing::RunProgram("/bin/sh",
                                      {"-c",
                                       "yes user@example.com | head -n " + std::to_string(kLines) +
                                           " | exec \"$0\" append -q --suffix , -o out.txt -",
                                       TOLVARIX_CLI_PATH},
                                      limits);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir.Path("out.txt")), kLines * (17 + 2));
  EXPECT_LT(r.peakKb, 96 * 1024);
}

// A process substitution is a pipe by a /dev/fd path; bash makes one.
TEST(CliCommandLineTest, ProcessSubstitution) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir dir;
  dir.Write("a.txt", "a@x\n");
  testing::ChildLimits limits;
  limits.workDir = dir.Root().string();
  limits.timeout = std::chrono::seconds(60);
  ChildResult r = testing::RunProgram(
      "/bin/bash",
      {"-c", "exec \"$0\" merge -o out.txt a.txt <(sleep 0.2; printf 'p@q\\nr@s')",
       TOLVARIX_CLI_PATH},
      limits);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Report(3, 3));
  EXPECT_EQ(TempDir::Read(dir.Path("out.txt")), "a@x\r\np@q\r\nr@s\r\n");
}

// An output that is a pipe or the process's own standard output is written straight
// through, as -o - is: the command line hands such paths to the safe write unchanged.
TEST(CliCommandLineTest, OutputsThatArePipes) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir dir;
  dir.Write("a.txt", "a@x\nb@y\n");
  testing::ChildLimits limits;
  limits.workDir = dir.Root().string();
  const std::string script =
      "\"$0\" merge -o /dev/stdout a.txt; \"$0\" merge -q -o >(cat > sub.txt) a.txt; wait $!";
  const ChildResult r = testing::RunProgram("/bin/bash", {"-c", script, TOLVARIX_CLI_PATH}, limits);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Standard output holds the addresses alone; the report goes to stderr, as with -o -.
  EXPECT_EQ(r.out, "a@x\r\nb@y\r\n");
  EXPECT_EQ(r.err, "Done! Addresses written [2], addresses read [2]!\n");
  EXPECT_EQ(TempDir::Read(dir.Path("sub.txt")), "a@x\r\nb@y\r\n");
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

  // The GNU form: program and version, copyright, licence, no warranty.
  r = RunIn(dir, {{"--version"}, 0, "", "", {}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tolvarix-cli (Tolvarix) " TOLVARIX_TEST_VERSION
                   "\n"
                   "Copyright (C) 2026 The Tolvarix developers\n"
                   "License MIT: <https://opensource.org/licenses/MIT>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n");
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
  // It ends with the home page.
  const size_t last = r.out.rfind('\n', r.out.size() - 2);
  EXPECT_TRUE(r.out.substr(last + 1).starts_with("Tolvarix home page: <https://")) << r.out;
  EXPECT_TRUE(r.out.ends_with(">\n")) << r.out;

  // Within 80 columns, also in Chinese, where a character takes two.
  testing::ChildLimits chinese;
  chinese.env = {{"LC_ALL", "zh_CN.UTF-8"}};
  const ChildResult zh = testing::RunCli({"--help"}, chinese);
  EXPECT_NE(zh.out.find("\n退出状态：\n"), std::string::npos) << zh.out;
  for (const std::string& help : {r.out, zh.out}) {
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
      size_t columns = 0;
      for (size_t i = start; i < end; ++i) {
        const auto c = static_cast<unsigned char>(help[i]);
        // A three-byte character here is a Chinese one or a wide mark.
        columns += (c & 0xC0) == 0x80 ? 0 : (c >= 0xE0 ? 2 : 1);
      }
      EXPECT_LT(columns, 80u) << help.substr(start, end - start);
    }
  }
}

// Runs tolvarix-cli with its stderr on a pseudo-terminal and its standard input a pipe
// that gets `input` only after `delay`, so the run lasts long enough to show progress.
// Returns what the terminal received.
std::string RunOnTerminal(const TempDir& dir, std::vector<std::string> args, const char* term,
                          std::chrono::milliseconds delay, const char* locale = "C.UTF-8") {
  int input[2];
  if (::pipe(input) != 0) return "<no pipe>";
  int terminal = -1;
  args.insert(args.begin(), TOLVARIX_CLI_PATH);
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::dup2(input[0], STDIN_FILENO);
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(input[1]);
    ::setenv("TERM", term, 1);
    ::setenv("LC_ALL", locale, 1);
    if (::chdir(dir.Root().c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input[0]);
  if (pid < 0) return "<no terminal>";
  std::this_thread::sleep_for(delay);
  EXPECT_EQ(::write(input[1], "a@b\n", 4), 4);
  ::close(input[1]);
  std::string seen;
  char buf[4096];
  for (ssize_t got; (got = ::read(terminal, buf, sizeof buf)) > 0;) seen.append(buf, got);
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  return seen;
}

TEST(CliCommandLineTest, ProgressOnATerminalOnly) {
  TempDir dir;
  const auto slow = std::chrono::milliseconds(1200);
  const std::string fancy = RunOnTerminal(dir, {"merge", "-o", "out.txt", "-"}, "xterm", slow);
  EXPECT_NE(fancy.find("reading"), std::string::npos) << fancy;
  EXPECT_NE(fancy.find("\033[K"), std::string::npos) << fancy;

  const std::string dumb = RunOnTerminal(dir, {"merge", "-o", "out.txt", "-"}, "dumb", slow);
  EXPECT_NE(dumb.find("reading"), std::string::npos) << dumb;
  EXPECT_EQ(dumb.find('\033'), std::string::npos) << dumb;

  const std::string quiet =
      RunOnTerminal(dir, {"merge", "-q", "-o", "out.txt", "-"}, "xterm", slow);
  EXPECT_EQ(quiet, "");

  // In the run's language.
  const std::string chinese =
      RunOnTerminal(dir, {"merge", "-o", "out.txt", "-"}, "xterm", slow, "zh_CN.UTF-8");
  EXPECT_NE(chinese.find("正在读取"), std::string::npos) << chinese;
  EXPECT_EQ(chinese.find("reading"), std::string::npos) << chinese;
  EXPECT_EQ(TempDir::Read(dir.Path("out.txt")), "a@b\r\n");
}

// A name with control bytes moves no cursor and sets no title on a terminal; into a file
// or pipe it is written as it is (the other tests read stderr from a pipe).
TEST(CliCommandLineTest, ControlBytesInNamesAreShownOnATerminal) {
  const struct {
    std::string_view text, shown;
  } cases[] = {
      {"plain \xE5\xBC\xA0 text\n", "plain \xE5\xBC\xA0 text\n"},
      {"a\x1B[2Jb\n", "a\\x1B[2Jb\n"},
      {"t\x1B]0;title\x07\x7F\n", "t\\x1B]0;title\\x07\\x7F\n"},
      {"tab\there, cr\rhere\r\n", "tab\\x09here, cr\\x0Dhere\r\n"},
      {std::string_view("nul\0\n", 5), "nul\\x00\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.text;

  TempDir dir;
  const std::string name = "gone\x1B]0;owned\x07\x1B[2J.txt";
  const std::string seen =
      RunOnTerminal(dir, {"merge", "-q", "--skip-unreadable", "-o", "out.txt", name, "-"}, "xterm",
                    std::chrono::milliseconds(0));
  EXPECT_NE(seen.find("gone\\x1B]0;owned\\x07\\x1B[2J.txt"), std::string::npos) << seen;
  EXPECT_EQ(seen.find('\033'), std::string::npos) << seen;
}

}  // namespace
}  // namespace tolvarix
