// Runs the built tolvarix-cli and checks its files, streams and exit statuses.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>

#include "common/platform/collation.h"
#include "faults/child_process.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

namespace fs = std::filesystem;

// The result of one run, filled in by CliWith. The status stays -1 unless the program ended
// through a normal exit, so a run killed by a signal cannot pass for the 0, 1 or 2 the tests
// expect.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// The fixture forks the real program and hands back its exit status and both streams. A test's own
// files go in dir and the captured streams in a second folder, streams, so tests that count the
// entries of dir see just what they and the program put there.
class CliTest : public ::testing::Test {
 protected:
  // Runs tolvarix-cli with `args`, stdout and stderr caught in files.
  CliRun Cli(std::vector<std::string> args, const std::string& input = "/dev/null") {
    // An empty appendTo selects the capturing mode, in which standard output goes to a file that
    // is read back into CliRun::out.
    return CliWith(std::move(args), input, "");
  }
  // The same with standard input read from `in` and standard output appended to `appendTo`
  // (a file of the test's own) when it is not empty; then a file grows to 1 MiB at most, so
  // a run that feeds its output back to itself still ends.
  CliRun CliWith(std::vector<std::string> args, const std::string& in,
                 const std::string& appendTo) {
    // The program's path becomes argv[0], which is also what execv is given to run. The arguments
    // are held by value, so the caller's list stays as it was.
    args.insert(args.begin(), TOLVARIX_CLI_PATH);
    // The two names are the same for each run in a test and the files are truncated on opening, so
    // a second run replaces the first one's streams. The CliRun returned earlier keeps its own
    // copy of the text. OutputNamingStandardOutputKeepsTheReportOut relies on the name "stdout".
    const std::string outPath = streams.Path("stdout"), errPath = streams.Path("stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
      // The append branch has no O_CREAT, so the test must have made the file before. O_APPEND
      // puts each write at the current end of the file, so the text already there is kept, as with
      // the shell's >>.
      int out = appendTo.empty() ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                 : ::open(appendTo.c_str(), O_WRONLY | O_APPEND);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(::open(in.c_str(), O_RDONLY), 0);
      // Both settings survive execv: an ignored signal stays ignored and the limit stays in force.
      // With SIGXFSZ ignored, a write past the limit fails with an error the program can report,
      // where the default action would kill it.
      if (!appendTo.empty()) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 1 << 20, that is 1048576 bytes. The limit holds for any
        // file the child writes, not only for its standard output.
        const rlimit cap{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &cap);
      }
      ::dup2(out, 1);
      ::dup2(err, 2);
      // execv takes an array of mutable char pointers ended by a null. The pointers lead into the
      // strings of args, which must not be changed between here and the call.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Only the parent gets here, since the child either becomes the program or leaves through
    // _exit. The stream files are read after waitpid, when the child has finished writing them.
    CliRun r;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // An exit status of 127 means that execv itself failed, for instance because the program was
    // not built at that path.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // In append mode out stays empty, because standard output went to the test's own file. Such a
    // test reads that file itself.
    r.out = appendTo.empty() ? testing::TempDir::Read(outPath) : std::string();
    r.err = testing::TempDir::Read(errPath);
    return r;
  }
  static std::string Read(const std::string& path) { return testing::TempDir::Read(path); }
  // The first number is what was written and the second what was read, so Report(3, 5) is the line
  // for five entries of which three were kept. The line end is included, which lets a test append
  // further lines to it.
  static std::string Report(int out, int in) {
    return "Done! Addresses written [" + std::to_string(out) + "], addresses read [" +
           std::to_string(in) + "]!\n";
  }

  // A fresh pair for each test, as googletest builds a new fixture object every time. Nothing a
  // test writes can be seen by the next one.
  testing::TempDir dir, streams;
};

TEST_F(CliTest, MergeJoinsSourcesWithCrLf) {
  // One line for each way to end it: CR LF, LF and a lone CR. All three come out with CR LF.
  const std::string a = dir.Write("a.txt", "a1\r\na2\nb\r");
  const std::string b = dir.Write("b.txt", std::string_view("c\n\rd\0after\nnot read", 19));
  const std::string out = dir.Path("out.txt");
  CliRun r = Cli({"merge", "-o", out, a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(out), "a1\r\na2\r\nb\r\nc\r\n\r\nd\r\n");
  // Three lines from each source. The empty line counts as an entry, and so does the d before the
  // NUL.
  EXPECT_EQ(r.out, Report(6, 6));
  // What the NUL cut off is named.
  EXPECT_EQ(r.err, "tolvarix-cli: warning: '" + b +
                       "' ends at a NUL byte in line 3; nothing after it is read (is it a "
                       "UTF-16 or binary file?)\n");
  // Sorted, from an exclusion file, and from a UTF-16 list.
  const std::string wide = dir.Write("wide.txt", std::string_view("\xFF\xFE"
                                                                  "a\0@\0x\0",
                                                                  8));
  CliRun sorted = Cli({"exclude", "--exclude", wide, "-o", out, b});
  EXPECT_EQ(sorted.status, 0);
  EXPECT_NE(sorted.err.find("'" + b + "' ends at a NUL byte in line 3"), std::string::npos)
      << sorted.err;
  EXPECT_NE(sorted.err.find("'" + wide + "' ends at a NUL byte in line 1"), std::string::npos)
      << sorted.err;
  EXPECT_NE(Cli({"dedupe", "-o", out, wide}).err.find("in line 1"), std::string::npos);
}

TEST_F(CliTest, MergeWarnsOfAMissingSourceAndGoesOn) {
  const std::string a = dir.Write("a.txt", "x\n");
  const std::string out = dir.Path("out.txt");
  // The missing file comes first, so the run has to carry on past it to reach the readable one.
  // The report counts only what was read from a.txt.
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
  // Two lines: the general message, then the path with the system's reason. Both begin with the
  // program's name.
  EXPECT_EQ(r.err, "tolvarix-cli: An error occurred while saving!\ntolvarix-cli: " +
                       dir.Path("folder") + ": is a folder: Is a directory\n");
  EXPECT_TRUE(fs::is_empty(dir.Path("folder")));
  // Two entries are a.txt and the folder itself, so a temporary file left beside the target would
  // be noticed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator()), 2);
}

TEST_F(CliTest, MergeOntoASource) {
  // The output is also the first source, so its old lines must be read in full before the file is
  // replaced. The last line has no line end and still gets CR LF in the result.
  const std::string a = dir.Write("a.txt", "a\nb");
  const std::string b = dir.Write("b.txt", "c\n");
  CliRun r = Cli({"merge", "-o", a, a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(a), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(r.out, Report(3, 3));
}

TEST_F(CliTest, BlankPathsAreRefused) {
  const std::string a = dir.Write("a.txt", "x\n");
  // A path made only of blanks counts as empty. When source and output are both blank, both
  // messages appear, the source's first.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"merge", "-o", "", a}, "tolvarix-cli: The output address is empty!\n"},
      {{"merge", "-o", "  ", a}, "tolvarix-cli: The output address is empty!\n"},
      {{"merge", "-o", dir.Path("out.txt"), " "}, "tolvarix-cli: The source list is empty!\n"},
      {{"dedupe", "-o", "", ""},
       "tolvarix-cli: The source list is empty!\ntolvarix-cli: The output address is empty!\n"},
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
       "Done! Addresses written [3], addresses read [5], exclusion addresses [1]!\n"},
      {{"delete", "--keywords", " SPAM , y.c"}, "A@x.com\r\na@x.com\r\n", Report(2, 5)},
      {{"append"}, "b@y.com,\r\nA@x.com,\r\na@x.com,\r\nc@spam.org,\r\nb@Y.com,\r\n", Report(5, 5)},
      {{"append", "--suffix", " ;"},
       "b@y.com ;\r\nA@x.com ;\r\na@x.com ;\r\nc@spam.org ;\r\nb@Y.com ;\r\n",
       Report(5, 5)},
  };
  for (const auto& c : cases) {
    const std::string out = dir.Path("out.txt");
    // Without this, a run that wrote nothing could pass on the output of the case before it.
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
    // The expected count is taken from the report text: stoi starts after the first '[' and stops
    // at the ']', so "[3], addresses read [5]" gives 3.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'),
              std::stoi(c.report.substr(c.report.find('[') + 1)))
        << c.args[0];
    if (c.args[0] == "group") {
      std::string domains;
      // Takes the first letter of each domain in lower case. Grouped output must give s for
      // spam.org, then two x and two y, whichever of two equal entries comes first.
      for (size_t at = written.find('@'); at != std::string::npos; at = written.find('@', at + 1)) {
        domains += static_cast<char>(std::tolower(static_cast<unsigned char>(written[at + 1])));
      }
      EXPECT_EQ(domains, "sxxyy") << written;
    }
  }
}

// --line-end lf: every operation writes LF where it wrote CR LF, and nothing else changes.
TEST_F(CliTest, LineEndLfForEveryWriter) {
  // The source mixes CR LF, LF and a lone CR, and its last line has no end at all, so both output
  // forms have to be made from every kind of input line.
  const std::string src = dir.Write("src.txt", "b@y.com\r\nA@x.com\na@x.com\rc@spam.org\nb@Y.com");
  const std::string excl = dir.Write("excl.txt", "B@y.com\n");
  // Where --removed is used it stands last with its path, because the loop looks for it in the
  // second place from the end.
  const std::vector<std::string> cases[] = {
      {"group"},
      {"scramble"},
      {"merge"},
      {"dedupe", "--removed", dir.Path("removed.txt")},
      {"exclude", "--exclude", excl, "--removed", dir.Path("removed.txt")},
      {"delete", "--keywords", "spam", "--removed", dir.Path("removed.txt")},
      {"append", "--suffix", ";"},
      {"keys"},
  };
  for (const auto& c : cases) {
    // Declared outside the inner loop, as the crlf pass stores its texts here and the lf pass
    // compares with them. The order of the two passes therefore matters. For scramble the
    // comparison also needs the same shuffle in both runs.
    std::string crlfOut, crlfRemoved;
    for (const char* end : {"crlf", "lf"}) {
      const std::string out = dir.Path(std::string("out-") + end + ".txt");
      std::vector<std::string> args = c;
      args.insert(args.end(), {"--line-end", end, "-o", out, src});
      CliRun r = Cli(args);
      EXPECT_EQ(r.status, 0) << c[0] << r.err;
      const std::string written = Read(out);
      // The size check comes first: for a case of one word, size() - 2 would wrap round and index
      // far outside the vector.
      const std::string removed = c.size() > 1 && c[c.size() - 2] == "--removed"
                                      ? Read(dir.Path("removed.txt"))
                                      : std::string();
      if (std::string_view(end) == "crlf") {
        crlfOut = written;
        crlfRemoved = removed;
        continue;
      }
      std::string expected = crlfOut, expectedRemoved = crlfRemoved;
      for (std::string* text : {&expected, &expectedRemoved}) {
        // Drops the CR of each CR LF and leaves any other byte alone, which turns the crlf result
        // into what the lf run must produce.
        for (size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
      }
      EXPECT_EQ(written, expected) << c[0];
      EXPECT_EQ(removed, expectedRemoved) << c[0];
      // The source also has a lone CR, so this shows that it was taken as a line end and not
      // carried into the output.
      EXPECT_EQ(written.find('\r'), std::string::npos) << c[0];
    }
  }
  // The default is CR LF, and only crlf and lf are taken.
  EXPECT_EQ(Cli({"merge", "-o", dir.Path("d.txt"), src}).status, 0);
  EXPECT_EQ(Read(dir.Path("d.txt")), "b@y.com\r\nA@x.com\r\na@x.com\r\nc@spam.org\r\nb@Y.com\r\n");
  // The value is compared with its letter case, so "LF" is refused like an empty value or a line
  // break.
  for (const char* bad : {"cr", "LF", "", "\n"}) {
    CliRun r = Cli({"merge", "--line-end", bad, "-o", dir.Path("bad.txt"), src});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--line-end is crlf or lf"), std::string::npos) << r.err;
  }
  // stats writes no list of addresses, and the option is refused there instead of being ignored.
  EXPECT_EQ(Cli({"stats", "--line-end", "lf", src}).status, 2);
  EXPECT_FALSE(fs::exists(dir.Path("bad.txt")));
}

// Merge and split copy lines already in CR LF form as they are; with LF every line is
// written anew, also across the chunks of a large source and of a pipe.
TEST_F(CliTest, LineEndLfAcrossChunks) {
  std::string lines;
  // The 400000 lines come to 9488890 bytes: 18 fixed characters a line, line end included, and
  // 2288890 digits.
  for (int i = 0; i < 400000; ++i) {
    lines += "user" + std::to_string(i) + "@example.com\r\n";
  }
  const std::string src = dir.Write("big.txt", lines);  // over two chunks
  std::string expected = lines;
  expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
  CliRun merged = Cli({"merge", "--line-end", "lf", "-o", dir.Path("merged.txt"), src});
  EXPECT_EQ(merged.status, 0) << merged.err;
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts of several megabytes on a
  // failure.
  EXPECT_TRUE(Read(dir.Path("merged.txt")) == expected);
  testing::ChildLimits pipe;
  pipe.input = lines;
  // No source is named, so the list comes from standard input through a pipe, whose reads need not
  // end at a line end.
  const testing::ChildResult piped =
      testing::RunCli({"merge", "--line-end", "lf", "-o", dir.Path("piped.txt")}, pipe);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_TRUE(Read(dir.Path("piped.txt")) == expected);
  testing::TempDir pieces;
  // 400000 lines at 150000 a piece make three files, the last with 100000 lines. Joined in order
  // they must give the whole list, so a line lost or doubled at a boundary shows up.
  CliRun split =
      Cli({"split", "--line-end", "lf", "--size", "150000", "-o", pieces.Path("p.txt"), src});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_TRUE(Read(pieces.Path("p1.txt")) + Read(pieces.Path("p2.txt")) +
                  Read(pieces.Path("p3.txt")) ==
              expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 400000);
}

// An output that names standard output, here the file it is, gets the addresses alone;
// the report goes to stderr, as with -o -.
TEST_F(CliTest, OutputNamingStandardOutputKeepsTheReportOut) {
  // The path given to -o below is the very file that Cli opened as the child's standard output, so
  // the addresses are found in r.out.
  const std::string a = dir.Write("a.txt", "x@y\n");
  CliRun r = Cli({"merge", "-o", streams.Path("stdout"), a});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "x@y\r\n");
  EXPECT_EQ(r.err, Report(1, 1));
}

TEST_F(CliTest, SplitWritesNumberedPieces) {
  const std::string src = dir.Write("src.txt", "a\nb\nc\n");
  testing::TempDir out;
  // Pieces of an earlier, longer run after the last are named, not removed.
  const std::string older = out.Write("list3.txt", "older\r\n");
  out.Write("list4.txt", "older\r\n");
  // The extension in -o is not kept: list.csv gives list1.txt and list2.txt, and no file called
  // list.csv. Three lines at two a piece make the two files, and list3.txt and list4.txt are the
  // leftovers that the warning names as a range.
  CliRun r = Cli({"split", "--size", "2", "-o", out.Path("list.csv"), src});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Done!\n");
  EXPECT_EQ(r.err, "tolvarix-cli: 2 pieces: " + out.Path("list1.txt") + " ... " +
                       out.Path("list2.txt") + "\ntolvarix-cli: warning: " + older + " ... " +
                       out.Path("list4.txt") + " were not written by this run\n");
  EXPECT_EQ(Read(out.Path("list1.txt")), "a\r\nb\r\n");
  EXPECT_EQ(Read(out.Path("list2.txt")), "c\r\n");
  EXPECT_EQ(Read(older), "older\r\n");
  EXPECT_FALSE(fs::exists(out.Path("list.csv")));
  // --digits pads the numbers, so that the names sort as text.
  testing::TempDir padded;
  // Three digits give p001.txt to p003.txt. As text p10 would sort before p2, but p010 comes after
  // p002.
  r = Cli({"split", "--size", "1", "--digits", "3", "-o", padded.Path("p.txt"), src});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tolvarix-cli: 3 pieces: " + padded.Path("p001.txt") + " ... " +
                       padded.Path("p003.txt") + "\n");
  EXPECT_EQ(Read(padded.Path("p002.txt")), "b\r\n");
  // Zero and 21 are numbers but out of range, while "x" and "-1" fail as values.
  for (const char* bad : {"0", "21", "x", "-1"}) {
    EXPECT_EQ(Cli({"split", "--digits", bad, "-o", padded.Path("q.txt"), src}).status, 2) << bad;
  }
}

TEST_F(CliTest, BadOperationOptionsAreRefused) {
  const std::string src = dir.Write("src.txt", "a\n");
  const std::string out = dir.Path("out.txt");
  // Each row has one fault: a bad number, a missing or blank exclusion file, an option of another
  // operation, a suffix with a line break in it, or an unknown operation.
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
    // A usable output and source are added, so the refusal can only come from the fault in the
    // row.
    full.insert(full.end(), {"-o", out, src});
    CliRun r = Cli(full);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_FALSE(r.err.empty()) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NE(Cli({"split", "--size", "0", "-o", out, src}).err.find("--size"), std::string::npos);
  EXPECT_EQ(Cli({"exclude", "-o", out, src}).err,
            "tolvarix-cli: The exclusion file is empty, please enter it!\n");
  // An exclusion file that cannot be read excludes nothing, and the command line says so.
  CliRun missing =
      Cli({"exclude", "--skip-unreadable", "--exclude", dir.Path("nope.txt"), "-o", out, src});
  // The run succeeds because of --skip-unreadable. With no exclusion entry left, the source passes
  // through whole and only gains its CR LF.
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find("exclusion file"), std::string::npos) << missing.err;
  EXPECT_EQ(dir.Read(out), "a\r\n");
}

TEST_F(CliTest, HelpNamesEveryOperationAndOption) {
  CliRun r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word :
       {"group",    "scramble",  "merge",     "split",   "dedupe",   "exclude",   "delete",
        "append",   "stats",     "keys",      "check",   "--size",   "--exclude", "--keywords",
        "--suffix", "--removed", "--invalid", "--match", "--format", "-o"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

// Keys of two platforms differ, so the help names the one that makes them.
TEST_F(CliTest, HelpNamesTheCollationAndItsPlatform) {
  CliRun r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("the root collation"), std::string::npos) << r.out;
  // The expected name is asked for at run time, so the test holds no fixed platform text. The
  // comma ties it to its place in the help's sentence.
  EXPECT_NE(r.out.find(CollationPlatform() + ","), std::string::npos) << r.out;
}

TEST_F(CliTest, RemovedFileTellsWhatWentAndWhy) {
  const std::string src =
      dir.Write("src.txt", "b@y.com\nA@x.com\na@x.com\nc@spam.org\nb@Y.com\nx\ty@spam\n");
  const std::string one = dir.Write("one.txt", "C@SPAM.org\n");
  const std::string two = dir.Write("two.txt", "b@y.com\nc@spam.org\n");
  const std::string out = dir.Path("out.txt"), removed = dir.Path("removed.txt");
  // A removed line is the entry, the reason and a detail, parted by tabs. The detail is the entry
  // kept instead, the exclusion file or the keyword in capitals. An entry may hold a tab itself,
  // like x, tab, y@spam, so the last two fields have to be found from the right.
  const struct {
    std::vector<std::string> args;
    std::string removed;
  } cases[] = {
      {{"dedupe"}, "b@y.com\tduplicate\tb@Y.com\r\nA@x.com\tduplicate\ta@x.com\r\n"},
      {{"exclude", "--exclude", one, "--exclude", two},
       "b@y.com\texcluded\t" + two + "\r\nc@spam.org\texcluded\t" + one +
           "\r\nb@Y.com\texcluded\t" + two + "\r\n"},
      {{"delete", "--keywords", "y.c,spam"},
       "b@y.com\tkeyword\tY.C\r\nc@spam.org\tkeyword\tSPAM\r\nb@Y.com\tkeyword\tY.C\r\n"
       "x\ty@spam\tkeyword\tSPAM\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--removed", removed, "-o", out, src});
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_EQ(Read(removed), c.removed) << c.args[0];
    // Kept plus removed is every entry read.
    const std::string kept = Read(out), gone = Read(removed);
    EXPECT_EQ(
        std::count(kept.begin(), kept.end(), '\n') + std::count(gone.begin(), gone.end(), '\n'), 6)
        << c.args[0];
  }
  // The removed file may go to standard output when the addresses do not; the report
  // line then goes to stderr.
  CliRun toStdout = Cli({"dedupe", "--removed", "-", "-o", out, src});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_EQ(toStdout.out, "b@y.com\tduplicate\tb@Y.com\r\nA@x.com\tduplicate\ta@x.com\r\n");
  // Four written of six read: one line of each of the two case pairs was removed.
  EXPECT_EQ(toStdout.err, Report(4, 6));

  // Refused: for the other operations, on the output's own path, or without a name.
  fs::remove(removed);
  // The stats row has no -o, because stats refuses that option by itself and the row would then
  // prove nothing about --removed. Each row needs at least three words, as the failure message
  // prints the third.
  const std::vector<std::string> refused[] = {
      {"merge", "--removed", removed, "-o", out},
      {"group", "--removed", removed, "-o", out},
      {"scramble", "--removed", removed, "-o", out},
      {"split", "--removed", removed, "-o", out},
      {"append", "--removed", removed, "-o", out},
      {"keys", "--removed", removed, "-o", out},
      {"stats", "--removed", removed},
      {"dedupe", "--removed", out, "-o", out},
      {"dedupe", "--removed", dir.Path("./out.txt"), "-o", out},
      {"dedupe", "--removed", "-", "-o", "-"},
      {"dedupe", "--removed", "-"},  // without -o the addresses go to standard output
      {"dedupe", "--removed=", "-o", out},
  };
  // With the output gone, the row that spells the path as ./out.txt has to be recognised as the
  // same file before that file exists.
  fs::remove(out);
  for (const auto& args : refused) {
    std::vector<std::string> full = args;
    full.push_back(src);
    CliRun r = Cli(full);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args[2];
    EXPECT_NE(r.err, "") << args[0];
  }
  EXPECT_FALSE(fs::exists(removed));
}

// Standard output that is a file the run reads would grow while it is read, as long as
// the disk allows: refused before anything is read or written.
TEST_F(CliTest, StandardOutputThatIsASourceIsRefused) {
  // Already in CR LF form, so a merge gives back exactly these bytes and the last check can
  // compare with them directly.
  const std::string text = "a@x\r\nb@y\r\n";
  const std::string a = dir.Write("a.txt", text);
  const std::string other = dir.Write("other.txt", "c@z\n");
  // A second name for the same file. Comparing path texts would miss it, so the check has to go by
  // the file's identity.
  fs::create_hard_link(a, dir.Path("link.txt"));
  const struct {
    std::vector<std::string> args;
    std::string in;  // standard input, when the source is "-"
  } cases[] = {
      {{"merge", "-o", "-", other, a}, ""},
      {{"append", "-o", "-", dir.Path("link.txt")}, ""},
      {{"merge", "-o", "-", other, "-"}, a},
      {{"delete", "--keywords", "q", "-o", "-", "/dev/stdin"}, a},
      {{"dedupe", "--removed", "-", "-o", dir.Path("out.txt"), other, a}, ""},
      {{"merge", "-o", "/dev/stdout", a}, ""},
      {{"merge", "-o", "/proc/self/fd/1", other, a}, ""},
  };
  for (const auto& c : cases) {
    // Standard output is appended to a.txt in every row, and a.txt is also read in every row: by
    // name, by the hard link or as standard input. The size limit in CliWith ends the run should
    // the refusal fail.
    CliRun r = CliWith(c.args, c.in.empty() ? "/dev/null" : c.in, a);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find("input file is output file"), std::string::npos) << r.err;
    // Not one byte may have been added, so the refusal has to come before the first write.
    EXPECT_EQ(Read(a), text) << c.args[0];
  }
  EXPECT_FALSE(fs::exists(dir.Path("out.txt")));
  // Standard output appended to a file the run does not read is written as before.
  const std::string log = dir.Write("log.txt", "earlier\n");
  // The same merge with another file as standard output must go through, which shows that
  // appending alone is no reason to refuse.
  CliRun r = CliWith({"merge", "-o", "-", a}, "/dev/null", log);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(log), "earlier\n" + text);
}

// The removed file is never a file the run reads, nor what standard output writes into.
TEST_F(CliTest, RemovedFileThatIsAnInputIsRefused) {
  const std::string src = dir.Write("src.txt", "a@x\nA@x\n");
  const std::string excl = dir.Write("excl.txt", "a@x\n");
  // The links and the ./ spelling reach the inputs by other names, so the checks have to look at
  // the file and not at the text of its path.
  fs::create_hard_link(src, dir.Path("src-link.txt"));
  fs::create_symlink(excl, dir.Path("excl-link.txt"));
  const std::string out = dir.Path("out.txt");
  const std::vector<std::string> cases[] = {
      {"dedupe", "--removed", src, "-o", out, src},
      {"dedupe", "--removed", dir.Path("./src.txt"), "-o", out, src},
      {"delete", "--keywords", "a", "--removed", dir.Path("src-link.txt"), "-o", out, src},
      {"exclude", "--exclude", excl, "--removed", excl, "-o", out, src},
      {"exclude", "--exclude", excl, "--removed", dir.Path("excl-link.txt"), "-o", out, src},
      {"dedupe", "--removed", src, "-o", out, "-"},
      {"exclude", "--exclude-domains", excl, "--removed", excl, "-o", out, src},
      {"exclude", "--exclude-hashed", excl, "--removed", dir.Path("excl-link.txt"), "-o", out, src},
      {"check", "--invalid", src, "-o", out, src},
      {"check", "--invalid", dir.Path("src-link.txt"), "-o", out, src},
  };
  for (const auto& args : cases) {
    // src is given as standard input to every row, but only the row with "-" as its source reads
    // it. There the input has no name on the command line and must still be recognised.
    CliRun r = CliWith(args, src, "");
    EXPECT_EQ(r.status, 2) << args[0] << " " << args[args.size() - 3];
    // The message has to name the option at fault, which is --invalid for check and --removed for
    // the others.
    EXPECT_NE(r.err.find(args[0] == "check" ? "--invalid" : "--removed"), std::string::npos)
        << r.err;
    EXPECT_EQ(Read(src), "a@x\nA@x\n");
    EXPECT_EQ(Read(excl), "a@x\n");
    EXPECT_FALSE(fs::exists(out));
  }
  // -o - into the file the removed lines would replace.
  const std::string removed = dir.Write("removed.txt", "old\n");
  // Here no input is involved: standard output is already open on the file that --removed would
  // replace, and the old text must stay.
  CliRun r = CliWith({"dedupe", "--removed", removed, "-o", "-", src}, "/dev/null", removed);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(Read(removed), "old\n");
}

TEST_F(CliTest, StatsReportsOnStdoutAndWritesNothing) {
  const std::string src =
      dir.Write("src.txt", "b@y.com\nA@x.com\na@x.com\nc@spam.org\nb@Y.com\n\nbare\nq@r@s\n");
  CliRun text = Cli({"stats", src});
  EXPECT_EQ(text.status, 0) << text.err;
  // The domain starts after the first "@", so q@r@s counts under r@s although check refuses it.
  // Domains go by falling count, with ties in text order, and the largest count gets the longest
  // bar, so a count of 1 gets half the bar of 2.
  EXPECT_EQ(text.out,
            "entries read: 8\n"
            "blank entries: 1\n"
            "entries without \"@\": 2\n"
            "entries with several \"@\": 1\n"
            "entries that differ from another only in letter case: 4 in 2 groups\n"
            "distinct entries: 6\n"
            "entries check keeps: 5\n"
            "  valid           5\n"
            "entries check refuses: 3\n"
            "  empty           1\n"
            "  no-at           1\n"
            "  bad-local-char  1\n"
            "domains: 4\n"
            "  x.com     2  ##############################\n"
            "  y.com     2  ##############################\n"
            "  r@s       1  ###############\n"
            "  spam.org  1  ###############\n");
  // The text form leaves out reasons that did not occur. CSV and JSON list them with a zero, so a
  // script finds the same fields whatever the source holds.
  CliRun csv = Cli({"stats", "--format", "csv", src});
  EXPECT_TRUE(
      csv.out.starts_with("domain,count\r\nx.com,2\r\ny.com,2\r\nr@s,1\r\nspam.org,1\r\n\r\n"
                          "reason,count\r\nvalid,5\r\naddress-literal,0\r\nempty,1\r\n"))
      << csv.out;
  EXPECT_NE(csv.out.find("\r\nno-at,1\r\n"), std::string::npos);
  CliRun json = Cli({"stats", "--format=json", src});
  EXPECT_EQ(json.out,
            "{\"entries\":8,\"blank\":1,\"withoutAt\":2,\"severalAt\":1,\"caseGroups\":2,"
            "\"caseEntries\":4,\"distinct\":6,\"kept\":5,\"refused\":3,\"byReason\":{"
            "\"valid\":5,\"address-literal\":0,\"empty\":1,\"bad-encoding\":0,"
            "\"blank-around\":0,\"control-char\":0,\"invisible-char\":0,\"too-long\":0,"
            "\"no-at\":1,\"empty-local\":0,\"local-too-long\":0,\"unclosed-quote\":0,"
            "\"dot-misplaced\":0,\"bad-local-char\":1,\"empty-domain\":0,\"bad-literal\":0,"
            "\"empty-label\":0,\"label-too-long\":0,\"domain-too-long\":0,\"domain-idna\":0,"
            "\"one-label\":0,\"numeric-tld\":0},"
            "\"domains\":[{\"domain\":\"x.com\",\"count\":2},"
            "{\"domain\":\"y.com\",\"count\":2},{\"domain\":\"r@s\",\"count\":1},"
            "{\"domain\":\"spam.org\",\"count\":1}]}\n");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(Cli({"stats", "--format", "xml", src}).status, 2);
  EXPECT_EQ(Cli({"stats", "-o", dir.Path("x.txt"), src}).status, 2);
  // No source: standard input, here empty.
  CliRun none = Cli({"stats"});
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(none.out.starts_with("entries read: 0\n")) << none.out;
  CliRun missing = Cli({"stats", dir.Path("missing.txt"), src});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // With the missing file skipped, the report must be the same as for the source alone.
  EXPECT_EQ(Cli({"stats", "--skip-unreadable", dir.Path("missing.txt"), src}).out, text.out);
  // One entry is src.txt, so none of the runs left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator()), 1);
}

// A source that is not text of the locale's character set is named once, with its first
// such line, and read as bytes; --source-encoding converts it first, into a private copy
// that is gone afterwards.
TEST_F(CliTest, SourcesNotInTheCodePageAreNamedOrConverted) {
  const std::string gbkName = "\xD5\xC5\xC8\xFD@x.com";  // 张三 in GBK
  const std::string gbk = dir.Write("gbk.txt", "a@x.com\n" + gbkName + "\nb@y.com\n\xFF\n");
  const std::string out = dir.Path("out.txt");
  const std::string named = "source '" + gbk + "' is not UTF-8 text from line 2 on";
  for (const char* op : {"merge", "dedupe"}) {
    CliRun r = Cli({op, "-o", out, gbk});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << op << ": " << r.err;
    // The first and the last place of the text are the same only if it occurs once.
    EXPECT_EQ(r.err.find("source '"), r.err.rfind("source '")) << op << ": named more than once";
  }
  EXPECT_NE(Read(out).find(gbkName), std::string::npos) << "the bytes are kept as read";
  // Far past the first chunk, read in pieces on the worker threads: still the right line.
  std::string big;
  for (int i = 0; i < 400000; ++i) big += "user" + std::to_string(i) + "@example.com\n";
  const std::string large = dir.Write("large.txt", big + gbkName + "\n" + big);
  EXPECT_NE(Cli({"merge", "-o", out, large}).err.find("is not UTF-8 text from line 400001 on"),
            std::string::npos);
  // The same large list without the bad line must bring no warning at all.
  EXPECT_EQ(Cli({"merge", "-o", out, dir.Write("plain.txt", big)}).err, "");

  // The program inherits TMPDIR from the test process, so its temporary copies land in this
  // folder, where the last check can see whether any is left. The variable is unset right after
  // the last run, before the checks, so that later tests do not inherit it.
  const std::string tmp = dir.Path("tmp");
  std::filesystem::create_directory(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // A byte order mark and two lines of seven two-byte units make 2 + 14 + 14 = 30 bytes. The
  // length is given because of the NUL bytes, and the literal is broken after \xFE because the
  // letter a would be read as one more hex digit.
  const std::string utf16 =
      dir.Write("utf16.txt", std::string("\xFF\xFE"
                                         "a\0@\0x\0.\0c\0n\0\n\0\x20\x5F@\0x\0.\0c\0n\0\n\0",
                                         30));
  const struct {
    std::string encoding, source, want;
  } cases[] = {
      {"GBK", dir.Write("gbk2.txt", "a@x.com\n" + gbkName + "\n"),
       "a@x.com\r\n\u5F20\u4E09@x.com\r\n"},
      {"UTF-16", utf16, "a@x.cn\r\n\u5F20@x.cn\r\n"},
      {"latin1", dir.Write("latin1.txt", "caf\xE9@x.fr\n"), "caf\u00E9@x.fr\r\n"},
  };
  for (const auto& c : cases) {
    CliRun r = Cli({"merge", "--source-encoding", c.encoding, "-o", out, c.source});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is not UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(Read(out), c.want) << c.encoding;
  }
  // An unknown character set is a refused command line, not an unreadable source, so the status is
  // 2.
  CliRun bad = Cli({"merge", "--source-encoding", "no-such-set", "-o", out, gbk});
  ::unsetenv("TMPDIR");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--source-encoding: 'no-such-set'"), std::string::npos) << bad.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "a converted copy is left";
}

TEST_F(CliTest, KeysWritesEachEntryAfterItsKey) {
  const std::string src = dir.Write("src.txt", "b@y.com\nB@Y.COM\n\na\tb\nb@y.com \n");
  const std::string out = dir.Path("keys.txt");
  CliRun r = Cli({"keys", "-o", out, src});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Report(5, 5));
  std::vector<std::string> keys, entries;
  const std::string text = Read(out);
  for (size_t at = 0; at < text.size();) {
    // The first tab ends the key. The entry a, tab, b has a tab of its own, which must stay in the
    // entry, so the search may not start from the end of the line.
    const size_t end = text.find("\r\n", at), tab = text.find('\t', at);
    ASSERT_LT(tab, end);
    keys.push_back(text.substr(at, tab - at));
    entries.push_back(text.substr(tab + 1, end - tab - 1));
    at = end + 2;
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"b@y.com", "B@Y.COM", "", "a\tb", "b@y.com "}));
  for (const std::string& key : keys) {
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  }
  // Entries that differ only in letter case share a key, while the trailing blank of the fifth
  // entry gives it a different one.
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[0], keys[4]);
  // The keys are compared as plain text here, which is how a script would sort them.
  EXPECT_LT(keys[2], keys[0]);  // the empty entry sorts first
  // On standard output, with the report on stderr.
  CliRun piped = Cli({"keys", "-o", "-", src});
  EXPECT_EQ(piped.out, text);
  EXPECT_EQ(piped.err, Report(5, 5));
}

TEST_F(CliTest, CheckKeepsAddressesAndListsTheRestWithReasons) {
  // Three lines are kept: the plain address, the address literal and the one with a non-ASCII
  // domain. The second line fails for its trailing blank and the third has no "@".
  const std::string src =
      dir.Write("src.txt", "a@example.com\nb@example.com \nnone\nc@[192.0.2.1]\nd@bücher.de\n");
  const std::string out = dir.Path("out.txt"), invalid = dir.Path("invalid.txt");
  CliRun r = Cli({"check", "--invalid", invalid, "-o", out, src});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Report(3, 5) + "2 refused: blank-around 1, no-at 1; address literals kept: 1\n");
  EXPECT_EQ(Read(out), "a@example.com\r\nc@[192.0.2.1]\r\nd@bücher.de\r\n");
  EXPECT_EQ(Read(invalid), "b@example.com \tblank-around\tU+0020 at 14\r\nnone\tno-at\t\r\n");
  // The invalid file is another file than the output, and only check takes it.
  EXPECT_EQ(Cli({"check", "--invalid", out, "-o", out, src}).status, 2);
  EXPECT_EQ(Cli({"dedupe", "--invalid", invalid, "-o", out, src}).status, 2);
}

TEST_F(CliTest, MatchMailboxComparesByMailboxAndWritesLinesAsRead) {
  const std::string src = dir.Write("src.txt", "a@bücher.de\nb@x.org \nA@XN--BCHER-KVA.DE\n");
  const std::string excl = dir.Write("excl.txt", "b@x.org\n");
  const std::string out = dir.Path("out.txt");
  EXPECT_EQ(Cli({"dedupe", "--match", "mailbox", "-o", out, src}).out, Report(2, 3));
  EXPECT_EQ(Read(out), "A@XN--BCHER-KVA.DE\r\nb@x.org \r\n");
  // Compared exactly, the two spellings of the domain are different entries, so all three lines
  // stay.
  EXPECT_EQ(Cli({"dedupe", "--match", "exact", "-o", out, src}).out, Report(3, 3));
  EXPECT_EQ(Cli({"exclude", "--match", "mailbox", "--exclude", excl, "-o", out, src}).status, 0);
  EXPECT_EQ(Read(out), "a@bücher.de\r\nA@XN--BCHER-KVA.DE\r\n");
  EXPECT_EQ(Cli({"dedupe", "--match", "loose", "-o", out, src}).status, 2);
  EXPECT_EQ(Cli({"merge", "--match", "mailbox", "-o", out, src}).status, 2);
  // stats counts the domains of the mailbox forms, each with its A-label beside it.
  const std::string idn = dir.Write("idn.txt",
                                    "a@b\xC3\xBC"
                                    "cher.de\nb@XN--BCHER-KVA.DE\nc@x.org\n");
  // Both spellings are counted under the Unicode name, giving 2. A domain that is plain ASCII
  // leaves the a-label field empty, as x.org does.
  EXPECT_TRUE(Cli({"stats", "--match", "mailbox", "--format", "csv", idn})
                  .out.starts_with("domain,count,a-label\r\nb\xC3\xBC"
                                   "cher.de,2,xn--bcher-kva.de\r\nx.org,1,\r\n\r\nreason,count\r\n"
                                   "valid,3\r\n"));
}

TEST_F(CliTest, ExtractTakesTheAddressesOfLinesAndCsvColumns) {
  const std::string src = dir.Write("src.txt", "张三 <zs@qq.com>; ls@163.com\nnone\n");
  const std::string out = dir.Path("out.txt"), invalid = dir.Path("invalid.txt");
  CliRun r = Cli({"extract", "--invalid", invalid, "-o", out, src});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Report(2, 2));
  // The first line holds two addresses, one in angle brackets after a name, and gives two output
  // lines without the name.
  EXPECT_EQ(Read(out), "zs@qq.com\r\nls@163.com\r\n");
  EXPECT_EQ(Read(invalid), "none\tno-address\t\r\n");
  // The quoted field contains the delimiter. A plain split at ";" would take the rest of the name
  // for the mail column.
  const std::string csv = dir.Write("list.csv", "name;mail\n\"Li; Si\";ls@163.com\n");
  r = Cli({"extract", "--column", "mail", "--delimiter", ";", "-o", out, csv});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(out), "ls@163.com\r\n");
  // A header without the column stops the run; bad values are refused.
  const std::vector<std::string> refused[] = {{"--column", "email"},
                                              {"--column", "0"},
                                              {"--delimiter", ";"},
                                              {"--column", "2", "--delimiter", "ab"},
                                              {"--invalid", out}};
  for (const auto& args : refused) {
    std::vector<std::string> full = {"extract"};
    full.insert(full.end(), args.begin(), args.end());
    full.insert(full.end(), {"-o", out, csv});
    r = Cli(full);
    EXPECT_EQ(r.status, 2) << args[0] << args[1];
    EXPECT_FALSE(r.err.empty());
  }
  // The output still has the text of the last good run, so none of the refused runs touched it.
  EXPECT_EQ(Read(out), "ls@163.com\r\n");
}

TEST_F(CliTest, HashedListsAndDomainRulesExclude) {
  const std::string src =
      dir.Write("src.txt", "a@qq.com\nd@vip.qq.com\nb@fqq.com\nZS@163.com\nkeep@x.cn\n");
  const std::string out = dir.Path("out.txt"), removed = dir.Path("removed.txt");
  const std::string own = dir.Write("own.txt", " zs@163.COM\n");
  CliRun r = Cli({"hash", "--algorithm", "sha256", "-o", dir.Path("own.sha256"), own});
  EXPECT_EQ(r.status, 0) << r.err;
  // sha256 of "zs@163.com", the sender form of the line.
  EXPECT_EQ(Read(dir.Path("own.sha256")),
            "f18b497e9a8cede51344161ec75b82f6fdbfa505a07b6e93e6231c5f5fc1c949\r\n");
  const std::string domains = dir.Write("domains.txt", "# never\nqq.com\n");
  r = Cli({"exclude", "--exclude-hashed", dir.Path("own.sha256"), "--exclude-domains", domains,
           "--removed", removed, "-o", out, src});
  EXPECT_EQ(r.status, 0) << r.err;
  // Two exclusion addresses are one digest and one domain rule; the line starting with "#" is not
  // counted.
  EXPECT_EQ(r.out, "Done! Addresses written [2], addresses read [5], exclusion addresses [2]!\n");
  EXPECT_EQ(Read(out), "b@fqq.com\r\nkeep@x.cn\r\n");
  EXPECT_EQ(
      Read(removed),
      "a@qq.com\tdomain\tqq.com\r\nd@vip.qq.com\tdomain\tqq.com\r\nZS@163.com\thashed\tsha256\r\n");
  // A line that is no digest or no domain: named, exit 2, nothing written.
  const std::string bad = dir.Write("bad.txt", "qq.com\nnot a domain\n");
  for (const std::string& option :
       {std::string("--exclude-hashed"), std::string("--exclude-domains")}) {
    r = Cli({"exclude", option, bad, "-o", dir.Path("none.txt"), src});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find("line " + std::string(option == "--exclude-hashed" ? "1" : "2")),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.Path("none.txt")));
  }
  // Refused are a hash without an algorithm, an unknown algorithm, an unknown form, and
  // --hash-form beside a plain exclusion file, where no digest is compared.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"hash"},
        {"hash", "--algorithm", "md4"},
        {"hash", "--algorithm", "md5", "--hash-form", "raw"},
        {"exclude", "--exclude", own, "--hash-form", "exact"}}) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-o", dir.Path("none.txt"), src});
    EXPECT_EQ(Cli(full).status, 2) << args.back();
  }
}

// A list of several parts is matched on the worker threads; libcrypto must not set
// itself up on one of them (it leaves that thread's state behind, which the leak check
// of the sanitizer build reports as a failed run).
TEST_F(CliTest, DomainRulesOverAListTheWorkersShare) {
  std::string list;
  // Every fourth entry, 10000 of the 40000, is at qq.com and is removed by the single rule, which
  // leaves 30000.
  for (int i = 0; i < 40000; ++i) {
    list += "user" + std::to_string(i) + "@" + (i % 4 == 0 ? "qq.com" : "keep.cn") + "\n";
  }
  const std::string src = dir.Write("big.txt", list);
  const std::string domains = dir.Write("domains.txt", "qq.com\n");
  const std::string out = dir.Path("out.txt");
  CliRun r = Cli({"exclude", "--exclude-domains", domains, "-o", out, src});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Done! Addresses written [30000], addresses read [40000], exclusion addresses [1]!\n");
}

}  // namespace
}  // namespace tolvarix
