// Writes that fail part-way, as on a full disk. A file size limit on the child makes
// write() fail with EFBIG after the first bytes, which works for root too.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "fault_fixture.h"
#include "support/save_failure.h"

namespace tolvarix {
namespace {

using testing::ChildLimits;
using testing::ChildResult;
using testing::FolderNames;
using testing::HasTempFile;
using testing::RunCli;
using testing::TempDir;

constexpr rlim_t kLimit = 64 * 1024;

// The limit binds only the child that is given it; files the test writes itself through TempDir
// are not held to it.
ChildLimits SizeLimit(rlim_t bytes) {
  ChildLimits limits;
  limits.fileSizeLimit = bytes;
  return limits;
}

// Every operation that writes one output file, with the options it needs.
struct SingleOutputCase {
  std::string operation;
  std::vector<std::string> options;
};

// Writes except.txt into the caller's folder, so it has to run before a test records the folder's
// names. The exclusion address and the keyword match nothing in the address lines, which keeps
// those outputs at full size and therefore over the limit.
std::vector<SingleOutputCase> SingleOutputCases(const TempDir& dir) {
  std::string except = dir.Write("except.txt", "nobody@nowhere.test\n");
  return {
      {"merge", {}},
      {"group", {}},
      {"scramble", {}},
      {"dedupe", {}},
      {"exclude", {"--exclude", except}},
      {"delete", {"--keywords", "no-such-keyword"}},
      {"append", {"--suffix", ","}},
  };
}

// Each operation runs twice, over an existing output and with none. 20,000 entries come to about
// 480,000 bytes, far past the limit, so the write breaks off after some bytes have already been
// accepted.
TEST(WriteFaultTest, FailedOutputKeepsThePreviousFileAndIsReported) {
  TempDir dir;
  std::string source = dir.Write("source.txt", testing::AddressLines(20000));
  for (const SingleOutputCase& c : SingleOutputCases(dir)) {
    SCOPED_TRACE(c.operation);
    for (bool existed : {true, false}) {
      std::string out = dir.Path("out.txt");
      // The round with an existing output leaves that file behind, so it has to go before the
      // round that expects none. Removing a file that is absent is no error here.
      std::filesystem::remove(out);
      if (existed) dir.Write("out.txt", "previous\r\n");
      // Taken after the output is set up and before the run, so that comparing it afterwards shows
      // a leftover under whatever name, not just the names HasTempFile knows.
      auto before = FolderNames(dir.Root());
      std::vector<std::string> args{c.operation, "-q"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {"-o", out, source});
      ChildResult r = RunCli(args, SizeLimit(kLimit));
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find(std::string(testing::kSaveErr)), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find(std::string(testing::kReportStart)), std::string::npos) << r.out;
      if (existed) {
        EXPECT_EQ(TempDir::Read(out), "previous\r\n");
      } else {
        EXPECT_FALSE(std::filesystem::exists(out));
      }
      EXPECT_EQ(FolderNames(dir.Root()), before);
      EXPECT_FALSE(HasTempFile(dir.Root()));
    }
  }
}

// The default action of SIGXFSZ ends the process before write() can return EFBIG. A signal of 0
// together with exit code 1 shows that the program got the error back and reported it.
TEST(WriteFaultTest, FileSizeLimitAtItsDefaultActionFailsTheWriteInsteadOfKilling) {
  TempDir dir;
  std::string source = dir.Write("source.txt", testing::AddressLines(20000));
  std::string out = dir.Write("out.txt", "previous\r\n");
  ChildLimits limits = SizeLimit(kLimit);
  limits.defaultFileSizeSignal = true;
  ChildResult r = RunCli({"merge", "-q", "-o", out, source}, limits);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(std::string(testing::kSaveErr)), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::Read(out), "previous\r\n");
  EXPECT_FALSE(HasTempFile(dir.Root()));
}

// 22,000 entries at 10,000 a piece give pieces of 10,000, 10,000 and 2,000. The first has an old
// file to keep, the second has none and must not appear, and the third replaces its old file. One
// failed piece is enough for exit code 1, yet it does not stop the later ones.
TEST(WriteFaultTest, FailedSplitPiecesKeepTheirFilesAndTheRestIsWritten) {
  TempDir dir;
  // Pieces of 10000 entries (about 260 KB) fail under the limit; the last piece of
  // 2000 entries fits and is written.
  std::string source = dir.Write("source.txt", testing::AddressLines(22000));
  dir.Write("out1.txt", "old1\r\n");
  dir.Write("out3.txt", "old3\r\n");
  ChildResult r = RunCli({"split", "-q", "--size", "10000", "-o", dir.Path("out.txt"), source},
                         SizeLimit(kLimit));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(std::string(testing::kSaveErr)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir.Path("out1.txt")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir.Path("out2.txt")), std::string::npos) << r.err;
  // Only failed pieces may be named, so a piece that was written must not show up in the message.
  EXPECT_EQ(r.err.find(dir.Path("out3.txt")), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::Read(dir.Path("out1.txt")), "old1\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out2.txt")));
  std::string third = TempDir::Read(dir.Path("out3.txt"));
  EXPECT_EQ(testing::CrLfLines(third).size(), 2000u);
  // The numbering starts at user100000, so the third piece, which begins after 20,000 entries,
  // starts with user120000. This shows that the failed pieces did not shift what the last one
  // holds.
  EXPECT_TRUE(third.starts_with("user120000@example.com\r\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.txt")));
  EXPECT_FALSE(HasTempFile(dir.Root()));
}

TEST(WriteFaultTest, OutputNamingASourceLeavesTheSourceIntactWhenTheWriteFails) {
  TempDir dir;
  std::string original = testing::AddressLines(20000);
  std::string source = dir.Write("source.txt", original);
  // The operations share one source file, so each round depends on the one before having left it
  // whole.
  for (const std::string operation : {"merge", "dedupe", "group"}) {
    SCOPED_TRACE(operation);
    ChildResult r = RunCli({operation, "-q", "-o", source, source}, SizeLimit(kLimit));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(source), std::string::npos) << r.err;
    EXPECT_EQ(TempDir::Read(source), original);
    EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"source.txt"}));
  }
  // Without the limit the same command replaces the source with its merged form.
  ChildResult ok = RunCli({"merge", "-q", "-o", source, source});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(testing::CrLfLines(TempDir::Read(source)).size(), 20000u);
}

// The output and the removed file are replaced together or not at all: a removed file
// that cannot be written (here it outgrows the limit, the output stays small) keeps the
// old output too.
TEST(WriteFaultTest, AFailedRemovedFileKeepsThePreviousOutput) {
  TempDir dir;
  const std::string many = testing::AddressLines(5000);
  std::string source = dir.Write("source.txt", many + many + "kept@other.test\n");
  std::string except = dir.Write("except.txt", many);
  const std::vector<std::string> runs[] = {
      {"dedupe"},
      {"exclude", "--exclude", except},
      {"delete", "--keywords", "example"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run[0]);
    // Both files are written anew for each operation, because the unlimited run at the end of the
    // loop replaces them.
    const std::string out = dir.Write("out.txt", "previous\r\n");
    const std::string removed = dir.Write("removed.txt", "old removed\r\n");
    std::vector<std::string> args = run;
    args.insert(args.end(), {"-q", "--removed", removed, "-o", out, source});
    ChildResult r = RunCli(args, SizeLimit(kLimit));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(testing::kSaveErr)), std::string::npos) << r.err;
    // Both paths must be named, since neither file was replaced.
    EXPECT_NE(r.err.find(removed), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    EXPECT_EQ(TempDir::Read(out), "previous\r\n");
    EXPECT_EQ(TempDir::Read(removed), "old removed\r\n");
    EXPECT_FALSE(HasTempFile(dir.Root()));
    // Without the limit both are written.
    ChildResult ok = RunCli(args);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_NE(TempDir::Read(out), "previous\r\n");
    EXPECT_NE(TempDir::Read(removed), "old removed\r\n");
  }
}

// A regular file stands where the output path needs a folder, so the failure comes without any
// size limit. The file in the way must keep its content, and nothing may be created beside it.
TEST(WriteFaultTest, OutputUnderARegularFileFailsCleanly) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\n");
  std::string plain = dir.Write("plain.txt", "keep me\n");
  std::string out = plain + "/out.txt";
  ChildResult r = RunCli({"merge", "-q", "-o", out, source});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::Read(plain), "keep me\n");
  EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"plain.txt", "source.txt"}));
}

TEST(WriteFaultTest, TheSaveFailureNamesEachPathWithTheSystemsReason) {
  TempDir dir;
  std::string source = dir.Write("source.txt", testing::AddressLines(20000));
  std::string plain = dir.Write("plain.txt", "keep me\n");
  // An empty limit leaves the child unlimited, so the first two cases fail because of the path
  // alone. The "full disk" case fails through the size limit, which is why its reason is EFBIG and
  // not ENOSPC.
  const struct {
    std::string name;
    std::string out;
    std::optional<rlim_t> limit;
    int err;
  } cases[] = {
      {"missing folder", dir.Path("missing/out.txt"), {}, ENOENT},
      {"under a regular file", plain + "/out.txt", {}, ENOTDIR},
      {"full disk", dir.Path("out.txt"), kLimit, EFBIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildLimits limits;
    limits.fileSizeLimit = c.limit;
    ChildResult r = RunCli({"merge", "-q", "-o", c.out, source}, limits);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
    const auto lines =
        testing::MessageLines(testing::WithoutProgramName(r.err.substr(0, r.err.size() - 1)));
    // Exactly one heading and one line for the path. This has to be an ASSERT, because lines[1] is
    // read below.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], testing::kSaveErr);
    EXPECT_TRUE(testing::NamesWithReason(lines[1], c.out, c.err)) << lines[1];
  }
}

// Size 1 turns 25 entries into 25 pieces, each of which fails with ENOTDIR. The message must then
// hold 26 lines, the heading and one line for each piece in number order, with none cut short or
// summed up.
TEST(WriteFaultTest, TheCommandLineNamesEveryFailedPiece) {
  TempDir dir;
  std::string source = dir.Write("source.txt", testing::AddressLines(25));
  std::string plain = dir.Write("plain.txt", "keep me\n");
  ChildResult r = RunCli({"split", "-q", "--size", "1", "-o", plain + "/out.txt", source});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
  const auto lines =
      testing::MessageLines(testing::WithoutProgramName(r.err.substr(0, r.err.size() - 1)));
  ASSERT_EQ(lines.size(), 26u) << r.err;
  EXPECT_EQ(lines[0], testing::kSaveErr);
  for (size_t k = 1; k <= 25; ++k) {
    const std::string piece = plain + "/out" + std::to_string(k) + ".txt";
    EXPECT_TRUE(testing::NamesWithReason(lines[k], piece, ENOTDIR)) << lines[k];
  }
}

// Outputs large enough to be written around the page cache: on a full disk the previous
// file stays and no temporary is left, in memory and beyond it; through a pipe the bytes
// are the ones a file gets. The disk is a small tmpfs mounted for the child alone, which
// the shell lists and prints before it goes.
TEST(WriteFaultTest, LargeOutputsOnAFullDiskAndThroughAPipe) {
  TempDir dir;
  // 800,000 entries make about 19.2 million bytes of output. That is more than the 12 MiB disk
  // holds, above the 16 MiB checked further down, and well beyond the 4M memory budget.
  const std::string list = dir.Write("list.txt", testing::AddressLines(800000));
  const std::string disk = dir.Path("disk");
  // The spill folder lies outside the small disk, so the runs beyond memory fail on the output and
  // not on their temporary data.
  const std::string spill = dir.Path("spill");
  std::filesystem::create_directory(disk);
  std::filesystem::create_directory(spill);
  const std::vector<std::vector<std::string>> runs = {
      {"scramble"},
      {"group"},
      {"scramble", "--memory", "4M", "--temporary-directory", spill},
      {"dedupe", "--memory", "4M", "--temporary-directory", spill},
  };
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[0] + (run.size() > 1 ? " beyond memory" : ""));
    // The shell gets the program as $0 and the disk as $1; after the shift, "$@" holds just the
    // operation's arguments. The mount exists only in the child's namespace, so listing and
    // printing must happen inside the script. The program's exit code is saved in c first, as ls
    // and cat would overwrite $?. Code 77 means the mount failed.
    std::vector<std::string> args = {
        "-m",
        "/bin/sh",
        "-c",
        "mount -t tmpfs -o size=12m tmpfs \"$1\" || exit 77; d=$1; shift; "
        "printf 'previous\\r\\n' > \"$d/out.txt\"; \"$0\" \"$@\"; c=$?; ls -A \"$d\"; "
        "cat \"$d/out.txt\"; exit $c",
        TOLVARIX_CLI_PATH,
        disk};
    args.insert(args.end(), run.begin(), run.end());
    args.insert(args.end(), {"-q", "-o", disk + "/out.txt", list});
    const ChildResult full = testing::RunProgram("/usr/bin/unshare", args);
    if (full.exitCode == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find(disk + "/out.txt"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find(std::strerror(ENOSPC)), std::string::npos) << full.err;
    // ls -A also lists dot files, so a hidden temporary would show here. The comparison is exact,
    // so the program itself must print nothing to standard output.
    EXPECT_EQ(full.out, "out.txt\nprevious\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(spill));

    std::vector<std::string> toFile = run;
    toFile.insert(toFile.end(), {"-q", "-o", dir.Path("out.txt"), list});
    std::vector<std::string> toPipe = run;
    toPipe.insert(toPipe.end(), {"-q", "-o", "-", list});
    const ChildResult file = RunCli(toFile);
    const ChildResult pipe = RunCli(toPipe);
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(pipe.exitCode, 0) << pipe.err;
    const std::string written = TempDir::Read(dir.Path("out.txt"));
    EXPECT_GT(written.size(), size_t{16} << 20);
    // File and pipe come from two separate runs, so for scramble this also requires the same order
    // each time.
    EXPECT_TRUE(pipe.out == written)
        << pipe.out.size() << " bytes through the pipe, " << written.size() << " in the file";
    EXPECT_FALSE(HasTempFile(dir.Root()));
  }
}

}  // namespace
}  // namespace tolvarix
