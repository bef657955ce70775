// Output paths that cannot be written, or that look odd: the program fails cleanly or
// works, and never writes anywhere but the named path.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::FolderNames;
using testing::RunCli;
using testing::TempDir;

TEST(OutputPathTest, FolderMissingFolderOrTooLongNameFailsWithoutWriting) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\nc@d\n");
  std::filesystem::create_directory(dir.Path("sub"));
  const std::string cases[] = {
      dir.Path("sub"),
      dir.Path("sub") + "/",
      dir.Path("missing") + "/out.txt",
      dir.Path("missing/deeper") + "/out.txt",
      dir.Path(std::string(300, 'n')),  // too long a name: the temporary is made, the rename fails
  };
  for (const std::string& out : cases) {
    SCOPED_TRACE(out);
    ChildResult r = RunCli({"merge", "-q", "-o", out, source});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(testing::kSaveErr)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"source.txt", "sub"}));
    EXPECT_TRUE(FolderNames(dir.Path("sub")).empty());
  }
}

TEST(OutputPathTest, BlankAfterTrimmingIsRefused) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\n");
  for (std::string out : {std::string(), std::string(" "), std::string(" \t\r\n\x01\x1f "),
                          std::string("\x20\x0b")}) {
    SCOPED_TRACE(::testing::PrintToString(out));
    ChildResult r = RunCli({"merge", "-q", "-o", out, source});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(std::string(testing::kOutputBlank)), std::string::npos) << r.err;
    EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"source.txt"}));
  }
  // Blank sources as well: both messages, the source's first.
  ChildResult both = RunCli({"merge", "-q", "-o", " ", " \t"});
  EXPECT_EQ(both.exitCode, 2);
  size_t s = both.err.find(std::string(testing::kSourceBlank));
  size_t o = both.err.find(std::string(testing::kOutputBlank));
  ASSERT_NE(s, std::string::npos) << both.err;
  ASSERT_NE(o, std::string::npos) << both.err;
  EXPECT_LT(s, o);
}

TEST(OutputPathTest, ControlBytesInTheNameWriteExactlyThatName) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\n");
  const std::string names[] = {
      "o\x01u\x1ft\x7f.txt",
      "line\nbreak.txt",
      "tab\there.txt",
      " lead and trail ",
      "back\\slash:colon.txt",
      "\xff\xfe\x80.txt",
      "-o",
      std::string(255, 'n'),  // the longest name; its temporary name is cut shorter
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    std::string out = dir.Path(name);
    ChildResult r = RunCli({"merge", "-q", "-o", out, source});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TempDir::Read(out), "a@b\r\n");
    EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"source.txt", name}));
    std::filesystem::remove(out);
  }
}

TEST(OutputPathTest, SpecialFilesAsOutputNeverHang) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\n");
  // A FIFO without a reader: opening it for writing would block; it must fail instead.
  std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::ChildLimits limits;
  limits.timeout = std::chrono::seconds(20);
  ChildResult r = RunCli({"merge", "-q", "-o", fifo, source}, limits);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(fifo), std::string::npos) << r.err;
  EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"fifo", "source.txt"}));

  // A full device: the write fails and says so.
  if (std::filesystem::exists("/dev/full")) {
    ChildResult full = RunCli({"merge", "-q", "-o", "/dev/full", source}, limits);
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  }

  // A device is written in place, not replaced.
  ChildResult devNull = RunCli({"merge", "-q", "-o", "/dev/null", source}, limits);
  EXPECT_EQ(devNull.exitCode, 0) << devNull.err;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A path that is one of the program's own descriptors is written as that descriptor, where
// it stands: what the shell opened (appending, a pipe, a process substitution) is neither
// replaced nor truncated. One it cannot write is refused, and nothing else is touched.
TEST(OutputPathTest, OwnDescriptorIsWrittenWhereItStands) {
  const struct {
    const char* script;
    int exitCode;
    const char* file;  // what holds the result afterwards
    const char* content;
  } cases[] = {
      {R"({ printf 'earlier\n'; "$CLI" merge -q -o /dev/stdout list.txt; printf 'later\n'; } > log.txt)",
       0, "log.txt", "earlier\na@b\r\nlater\n"},
      {R"(printf 'earlier\n' > log.txt; "$CLI" merge -q -o /dev/stdout list.txt >> log.txt)", 0,
       "log.txt", "earlier\na@b\r\n"},
      {R"(printf 'earlier\n' > log.txt; "$CLI" merge -q -o /dev/stderr list.txt 2>> log.txt)", 0,
       "log.txt", "earlier\na@b\r\n"},
      {R"(printf 'earlier\n' > log.txt; "$CLI" merge -q -o /dev/fd/3 list.txt 3>> log.txt)", 0,
       "log.txt", "earlier\na@b\r\n"},
      {R"(printf 'earlier\n' > log.txt; "$CLI" merge -q -o /proc/self/fd/3 list.txt 3>> log.txt)",
       0, "log.txt", "earlier\na@b\r\n"},
      {R"("$CLI" merge -q -o /dev/stdout list.txt | cat > log.txt)", 0, "log.txt", "a@b\r\n"},
      {R"("$CLI" merge -q -o >(cat > log.txt) list.txt; wait $!)", 0, "log.txt", "a@b\r\n"},
      // Open for reading only, or not open: refused, never followed to the file behind it.
      {R"(printf 'keep\n' > log.txt; "$CLI" merge -q -o /dev/fd/3 list.txt 3< log.txt)", 1,
       "log.txt", "keep\n"},
      {R"(printf 'keep\n' > log.txt; "$CLI" merge -q -o /dev/fd/9 list.txt 9>&-)", 1, "log.txt",
       "keep\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir dir;
    dir.Write("list.txt", "a@b\n");
    testing::ChildLimits limits;
    limits.workDir = dir.Root().string();
    limits.env = {{"CLI", TOLVARIX_CLI_PATH}};
    limits.timeout = std::chrono::seconds(30);
    ChildResult r = testing::RunProgram("/bin/bash", {"-c", c.script}, limits);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(TempDir::Read(dir.Path(c.file)), c.content);
    EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"list.txt", c.file}));
  }
}

TEST(OutputPathTest, NamedPipeWithAReaderIsWrittenStraightThrough) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\n");
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ChildResult r = RunCli({"merge", "-q", "-o", fifo, source});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  char got[64];
  const ssize_t n = ::read(reader, got, sizeof got);
  ::close(reader);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "a@b\r\n");
  EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"fifo", "source.txt"}));
}

TEST(OutputPathTest, SymbolicLinkOutputReplacesTheFileItNames) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\n");
  std::filesystem::create_directory(dir.Path("real"));
  std::string target = dir.Write("real/target.txt", "old\r\n");
  std::string link = dir.Path("link.txt");
  std::filesystem::create_symlink(target, link);
  ChildResult r = RunCli({"merge", "-q", "-o", link, source});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(TempDir::Read(target), "a@b\r\n");
  EXPECT_EQ(FolderNames(dir.Path("real")), (std::set<std::string>{"target.txt"}));
}

}  // namespace
}  // namespace tolvarix
