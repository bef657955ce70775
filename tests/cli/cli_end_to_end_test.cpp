// Runs the built tolvarix-cli and checks its files, streams and exit statuses.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/temp_dir.h"

namespace tolvarix {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status = -1;
  std::string out, err;
};

class CliTest : public ::testing::Test {
 protected:
  // Runs tolvarix-cli with `args`, stdout and stderr caught in files.
  CliRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), TOLVARIX_CLI_PATH);
    const std::string outPath = streams.Path("stdout"), errPath = streams.Path("stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    CliRun r;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = testing::TempDir::Read(outPath);
    r.err = testing::TempDir::Read(errPath);
    return r;
  }
  static std::string Read(const std::string& path) { return testing::TempDir::Read(path); }
  static std::string Report(int out, int in) {
    return "整理完成！最后输出总个数[" + std::to_string(out) + "], 原总个数[" + std::to_string(in) +
           "]！\n";
  }

  testing::TempDir dir, streams;
};

TEST_F(CliTest, MergeJoinsSourcesWithCrLf) {
  const std::string a = dir.Write("a.txt", "a1\r\na2\nb\r");
  const std::string b = dir.Write("b.txt", std::string_view("c\n\rd\0after\nnot read", 19));
  const std::string out = dir.Path("out.txt");
  CliRun r = Cli({"merge", "-o", out, a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(out), "a1\r\na2\r\nb\r\nc\r\n\r\nd\r\n");
  EXPECT_EQ(r.out, Report(6, 6));
  EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, MergeWarnsOfAMissingSourceAndGoesOn) {
  const std::string a = dir.Write("a.txt", "x\n");
  const std::string out = dir.Path("out.txt");
  CliRun r = Cli({"merge", "--skip-unreadable", "-o", out, dir.Path("missing.txt"), a});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(out), "x\r\n");
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, Report(1, 1));
}

TEST_F(CliTest, MergeToAFolderFailsAndWritesNothing) {
  const std::string a = dir.Write("a.txt", "x\n");
  fs::create_directory(dir.Path("folder"));
  CliRun r = Cli({"merge", "-o", dir.Path("folder"), a});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvarix-cli: 保存时出错！\ntolvarix-cli: " + dir.Path("folder") +
                       ": is a folder: Is a directory\n");
  EXPECT_TRUE(fs::is_empty(dir.Path("folder")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator()), 2);
}

TEST_F(CliTest, MergeOntoASource) {
  const std::string a = dir.Write("a.txt", "a\nb");
  const std::string b = dir.Write("b.txt", "c\n");
  CliRun r = Cli({"merge", "-o", a, a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(a), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(r.out, Report(3, 3));
}

TEST_F(CliTest, BlankPathsAreRefused) {
  const std::string a = dir.Write("a.txt", "x\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"merge", "-o", "", a}, "tolvarix-cli: 输出地址为空！\n"},
      {{"merge", "-o", "  ", a}, "tolvarix-cli: 输出地址为空！\n"},
      {{"merge", a}, "tolvarix-cli: 输出地址为空！\n"},
      {{"merge", "-o", dir.Path("out.txt")}, "tolvarix-cli: 源地址地址为空！\n"},
      {{"merge", "-o", dir.Path("out.txt"), " "}, "tolvarix-cli: 源地址地址为空！\n"},
      {{"dedupe"}, "tolvarix-cli: 源地址地址为空！\ntolvarix-cli: 输出地址为空！\n"},
  };
  for (const auto& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir.Path("out.txt")));
}

TEST_F(CliTest, EveryOperationOnASmallFile) {
  const std::string src = dir.Write("src.txt", "b@y.com\nA@x.com\na@x.com\nc@spam.org\nb@Y.com\n");
  const std::string excl = dir.Write("excl.txt", "B@y.com\n");
  const struct {
    std::vector<std::string> args;
    std::string written, report;
  } cases[] = {
      {{"group"}, "", Report(5, 5)},
      {{"scramble"}, "", Report(5, 5)},
      {{"dedupe"}, "", Report(3, 5)},
      {{"exclude", "--exclude", excl},
       "A@x.com\r\na@x.com\r\nc@spam.org\r\n",
       "整理完成！最后输出总个数[3], 原总个数[5], 排除地址的个数[1]！\n"},
      {{"delete", "--keywords", " SPAM , y.c"}, "A@x.com\r\na@x.com\r\n", Report(2, 5)},
      {{"append"}, "b@y.com,\r\nA@x.com,\r\na@x.com,\r\nc@spam.org,\r\nb@Y.com,\r\n", Report(5, 5)},
      {{"append", "--suffix", " ;"},
       "b@y.com ;\r\nA@x.com ;\r\na@x.com ;\r\nc@spam.org ;\r\nb@Y.com ;\r\n",
       Report(5, 5)},
  };
  for (const auto& c : cases) {
    const std::string out = dir.Path("out.txt");
    fs::remove(out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out, src});
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.out, c.report) << c.args[0];
    if (!c.written.empty()) {
      EXPECT_EQ(Read(out), c.written) << c.args[0];
    }
    // Every operation writes as many lines as its report says; the sorting ones are
    // checked in their own tests for the order of equal entries.
    const std::string written = Read(out);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'),
              std::stoi(c.report.substr(c.report.find('[') + 1)))
        << c.args[0];
    if (c.args[0] == "group") {
      std::string domains;
      for (size_t at = written.find('@'); at != std::string::npos; at = written.find('@', at + 1)) {
        domains += static_cast<char>(std::tolower(static_cast<unsigned char>(written[at + 1])));
      }
      EXPECT_EQ(domains, "sxxyy") << written;
    }
  }
}

TEST_F(CliTest, SplitWritesNumberedPieces) {
  const std::string src = dir.Write("src.txt", "a\nb\nc\n");
  testing::TempDir out;
  CliRun r = Cli({"split", "--size", "2", "-o", out.Path("list.csv"), src});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "整理完成！\n");
  EXPECT_EQ(Read(out.Path("list1.txt")), "a\r\nb\r\n");
  EXPECT_EQ(Read(out.Path("list2.txt")), "c\r\n");
  EXPECT_FALSE(fs::exists(out.Path("list.csv")));
  EXPECT_FALSE(fs::exists(out.Path("list3.txt")));
}

TEST_F(CliTest, BadOperationOptionsAreRefused) {
  const std::string src = dir.Write("src.txt", "a\n");
  const std::string out = dir.Path("out.txt");
  const std::vector<std::string> cases[] = {
      {"split", "--size", "0"},
      {"split", "--size", "-3"},
      {"split", "--size", "two"},
      {"split", "--size", "2x"},
      {"split", "--size", ""},
      {"exclude"},
      {"exclude", "--exclude", "  "},
      {"merge", "--size", "2"},
      {"append", "--keywords", "a"},
      {"delete", "--suffix", ","},
      {"append", "--suffix", "x\ny"},
      {"append", "--suffix", "\r"},
      {"nosuch"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-o", out, src});
    CliRun r = Cli(full);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_FALSE(r.err.empty()) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NE(Cli({"split", "--size", "0", "-o", out, src}).err.find("--size"), std::string::npos);
  EXPECT_EQ(Cli({"exclude", "-o", out, src}).err, "tolvarix-cli: 排除地址文件为空，请输入！\n");
  // An exclusion file that cannot be read excludes nothing, and the command line says so.
  CliRun missing =
      Cli({"exclude", "--skip-unreadable", "--exclude", dir.Path("nope.txt"), "-o", out, src});
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find("exclusion file"), std::string::npos) << missing.err;
  EXPECT_EQ(dir.Read(out), "a\r\n");
}

TEST_F(CliTest, HelpNamesEveryOperationAndOption) {
  CliRun r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"group", "scramble", "merge", "split", "dedupe", "exclude", "delete",
                           "append", "--size", "--exclude", "--keywords", "--suffix", "-o"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace tolvarix
