// Sources that cannot be read: folders, dangling links, paths under a regular file,
// devices, FIFOs, and files that vanish or change between listing and reading. Each is
// skipped and named; nothing blocks.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <thread>

#include "LangUnit/te_language.h"
#include "fault_fixture.h"
#include "support/test_context.h"
#include "tidy/list/address_file.h"
#include "tidy/list/gather_sources.h"
#include "tidy/ops/operations.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::RunCli;
using testing::TempDir;

TEST(SourceFaultTest, UnreadableSourcesAreSkippedAndNamed) {
  TempDir dir;
  std::string good = dir.Write("good.txt", "a@b\nc@d");
  std::string folder = dir.Path("folder");
  std::filesystem::create_directory(folder);
  std::string dangling = dir.Path("dangling");
  std::filesystem::create_symlink(dir.Path("nowhere"), dangling);
  std::string loop = dir.Path("loop");
  std::filesystem::create_symlink(loop, loop);
  std::string underFile = good + "/inner.txt";
  std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string missing = dir.Path("missing.txt");
  const std::string skipped[] = {folder,  dangling,    loop,        underFile,
                                 missing, "/dev/zero", "/dev/null", "/dev/tty"};

  // A named pipe without a writer is an empty source on the command line, never a wait.
  std::vector<std::string> args{"merge", "--skip-unreadable", "-o", dir.Path("out.txt"), good,
                                fifo};
  args.insert(args.end(), std::begin(skipped), std::end(skipped));
  args.push_back(good);
  testing::ChildLimits limits;
  limits.timeout = std::chrono::seconds(30);
  ChildResult r = RunCli(args, limits);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TempDir::Read(dir.Path("out.txt")), "a@b\r\nc@d\r\na@b\r\nc@d\r\n");
  EXPECT_NE(r.out.find("[4]"), std::string::npos) << r.out;
  for (const std::string& path : skipped) {
    EXPECT_NE(r.err.find("'" + path + "'"), std::string::npos) << path << "\n" << r.err;
  }
  EXPECT_NE(r.err.find("'" + folder + "': is a folder"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("'" + fifo + "'"), std::string::npos) << r.err;
}

TEST(SourceFaultTest, ASourceTheUserMayNotReadIsNamedAsDenied) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as a plain user";
  }
  TempDir dir;
  std::filesystem::permissions(dir.Root(), std::filesystem::perms::all);
  std::string good = dir.Write("good.txt", "a@b\n");
  std::filesystem::permissions(good, std::filesystem::perms(0644));
  std::string denied = dir.Write("denied.txt", "secret@b\n");
  std::filesystem::permissions(denied, std::filesystem::perms(0600));
  std::string closed = dir.Path("closed");
  std::filesystem::create_directory(closed);
  std::string inside = dir.Write("closed/inside.txt", "hidden@b\n");
  std::filesystem::permissions(closed, std::filesystem::perms(0700));
  ChildResult r = testing::RunProgram(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", TOLVARIX_CLI_PATH, "merge", "-q",
       "--skip-unreadable", "-o", dir.Path("out.txt"), good, denied, inside});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TempDir::Read(dir.Path("out.txt")), "a@b\r\n");
  for (const std::string& path : {denied, inside}) {
    EXPECT_NE(r.err.find("skipped source '" + path + "': permission denied\n"), std::string::npos)
        << r.err;
  }
}

// What the status alone cannot tell comes with the system's reason, as a failed write's
// does: a link that leads round in a circle is named for it, read whole, streamed, probed
// before the run, or as the exclusion file. A folder is named as before, with nothing
// after it (a source the user may not read: above).
TEST(SourceFaultTest, ASourceThatCannotBeReadSaysWhy) {
  TempDir dir;
  const std::string good = dir.Write("good.txt", "a@b\n");
  const std::string loop = dir.Path("loop");
  std::filesystem::create_symlink(loop, loop);
  const std::string out = dir.Path("out.txt");
  const std::string why = ": cannot be read: Too many levels of symbolic links";
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"dedupe", "--skip-unreadable", "-o", out, good, loop}, "skipped source '" + loop + "'"},
      {{"merge", "--skip-unreadable", "-o", out, good, loop}, "skipped source '" + loop + "'"},
      {{"dedupe", "-o", out, good, loop}, "cannot read source '" + loop + "'"},
      {{"exclude", "--skip-unreadable", "--exclude", loop, "-o", out, good},
       "exclusion file '" + loop + "' not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ChildResult r = RunCli(c.args);
    EXPECT_NE(r.err.find(c.named + why), std::string::npos) << r.err;
  }
  const std::string folder = dir.Root().string();
  const ChildResult r = RunCli({"dedupe", "--skip-unreadable", "-o", out, good, folder});
  EXPECT_NE(r.err.find("skipped source '" + folder + "': is a folder\n"), std::string::npos)
      << r.err;
}

TEST(SourceFaultTest, UnreadableExclusionFileRemovesNothing) {
  TempDir dir;
  std::string source = dir.Write("source.txt", "a@b\nc@d\n");
  std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::ChildLimits limits;
  limits.timeout = std::chrono::seconds(30);
  for (const std::string& except :
       {dir.Path(""), std::string("/dev/zero"), dir.Path("missing"), source + "/x"}) {
    SCOPED_TRACE(except);
    std::string out = dir.Path("out.txt");
    ChildResult r =
        RunCli({"exclude", "--skip-unreadable", "--exclude", except, "-o", out, source}, limits);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TempDir::Read(out), "a@b\r\nc@d\r\n");
    EXPECT_NE(r.out.find("[0]"), std::string::npos) << r.out;
  }
}

// A named pipe as the exclusion file is waited on until its writer comes, as grep -f does:
// read at once, it would exclude nothing.
TEST(SourceFaultTest, ExclusionPipeWaitsForItsWriter) {
  TempDir dir;
  const std::string source = dir.Write("source.txt", "a@b\nc@d\n");
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string_view bounced = "A@B\n";
    EXPECT_EQ(::write(fd, bounced.data(), bounced.size()), 4);
    ::close(fd);
  });
  testing::ChildLimits limits;
  limits.timeout = std::chrono::seconds(30);
  const std::string out = dir.Path("out.txt");
  ChildResult r = RunCli({"exclude", "--exclude", fifo, "-o", out, source}, limits);
  writer.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TempDir::Read(out), "c@d\r\n");
  EXPECT_NE(r.out.find("[1]"), std::string::npos) << r.out;
}

// A host that runs an action at the first yield, that is after the first source has
// been read and before the next is looked at.
class ActingHost : public FrameHost {
 public:
  explicit ActingHost(std::function<void()> action) : action_(std::move(action)) {}
  void ShowInfo(std::string_view) override {}
  void Yield(const Progress&) override {
    if (action_) std::exchange(action_, nullptr)();
  }
  void SourceSkipped(std::string_view path, ReadFailure why) override {
    skipped.emplace_back(path, why.status);
  }
  std::vector<std::pair<std::string, ReadStatus>> skipped;

 private:
  std::function<void()> action_;
};

TEST(SourceFaultTest, SourceTooLargeToHoldIsNamedWithItsSize) {
  TempDir dir;
  std::string first = dir.Write("first.txt", "1@a\n");
  std::string third = dir.Write("third.txt", "3@a\n");
  // 10 TB that take no room on the disk.
  std::string huge = dir.Write("huge.txt", "");
  if (::truncate(huge.c_str(), 10'000'000'000'000) != 0) {
    GTEST_SKIP() << "this file system holds no 10 TB sparse file";
  }
  ByteBuffer buffer;
  EXPECT_EQ(ReadWholeFile(huge, buffer), ReadStatus::kTooLarge);
  const std::string reason = DescribeReadFailure(huge, ReadStatus::kTooLarge);
  EXPECT_NE(reason.find("too large to hold in memory"), std::string::npos) << reason;
  EXPECT_NE(reason.find("10.0 TB"), std::string::npos) << reason;

  ActingHost host(nullptr);
  AddressList target, scratch;
  std::vector<std::string> sources{first, huge, third};
  GatherSources(sources, target, scratch, TestContext().locale.Page(), host);
  EXPECT_EQ(target.Count(), 2u);
  ASSERT_EQ(host.skipped.size(), 1u);
  EXPECT_EQ(host.skipped[0], std::make_pair(huge, ReadStatus::kTooLarge));

  // The command line names it (whether the run then goes on is its rule for unread sources).
  // A sorting operation whose budget would hold the sort holds its sources; merge streams
  // them and needs no room for one.
  ChildResult r =
      RunCli({"dedupe", "-q", "--memory", "64T", "-o", dir.Path("out.txt"), first, huge});
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.err.find(huge), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("10.0 TB"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
  // The streaming operations hold a few chunks whatever the size: none is too large.
  const std::string out = dir.Path("merged.txt");
  r = RunCli({"merge", "-q", "-o", out, first, huge, third});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TempDir::Read(out), "1@a\r\n3@a\r\n");
}

// A source rewritten or cut while it streams gives neither a mix nor a cut address: the
// run fails, names it and replaces nothing.
TEST(SourceFaultTest, SourceChangedWhileItStreamsFailsTheRun) {
  class Host : public FrameHost {
   public:
    void ShowInfo(std::string_view text) override { shown += std::string(text) + "\n"; }
    void Yield(const Progress&) override {
      if (change) std::exchange(change, nullptr)();
    }
    std::function<void()> change;
    std::string shown;
  };
  const std::string text = testing::AddressLines(20000);
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } changes[] = {
      {"rewritten in place",
       [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(::pwrite(fd, "X", 1, 300000), 1);
         ::close(fd);
       }},
      {"cut", [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 300001), 0); }},
  };
  for (const auto& c : changes) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (split ? ", split" : ", merge"));
      TempDir dir;
      const std::string source = dir.Write("source.txt", text);
      const std::string out = dir.Write("out.txt", "previous\r\n");
      OperationContext context{SystemLocale::FromEnvironment()};
      context.streamChunk = 4096;
      FrameInputs in{context};
      in.sourceText = source;
      in.sourceLines = {source};
      in.outPath = out;
      Host host;
      host.change = [&] { c.change(source); };
      const TeLanguage texts;
      const OperationResult r =
          split ? SplitOutput(in, 1000, texts, host) : MergeOutput(in, texts, host);
      EXPECT_EQ(r.outcome, Outcome::kFailed);
      EXPECT_NE(host.shown.find("'" + source + "' changed while it was read"), std::string::npos)
          << host.shown;
      EXPECT_EQ(TempDir::Read(out), "previous\r\n");
      EXPECT_EQ(testing::FolderNames(dir.Root()), (std::set<std::string>{"out.txt", "source.txt"}));
    }
  }
}

TEST(SourceFaultTest, SourceThatVanishesOrTurnsIntoAFifoAfterListing) {
  TempDir dir;
  std::string first = dir.Write("first.txt", "1@a\n");
  std::string second = dir.Write("second.txt", "2@a\n");
  std::string third = dir.Write("third.txt", "3@a\n");
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"vanishes", [&] { std::filesystem::remove(second); }},
      {"becomes a FIFO",
       [&] {
         std::filesystem::remove(second);
         ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
       }},
      {"becomes a folder",
       [&] {
         std::filesystem::remove(second);
         std::filesystem::create_directory(second);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ActingHost host(c.change);
    AddressList target, scratch;
    std::vector<std::string> sources{first, second, third};
    GatherSources(sources, target, scratch, TestContext().locale.Page(), host);
    ASSERT_EQ(target.Count(), 2u);
    EXPECT_EQ(target[0], "1@a");
    EXPECT_EQ(target[1], "3@a");
    ASSERT_EQ(host.skipped.size(), 1u);
    EXPECT_EQ(host.skipped[0].first, second);
    std::filesystem::remove_all(second);
    dir.Write("second.txt", "2@a\n");
  }
}

TEST(SourceFaultTest, ReadWholeFileRefusesWhatItCannotReadSafely) {
  TempDir dir;
  std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string file = dir.Write("file.txt", "x");
  std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("dangling"));
  const struct {
    std::string path;
    ReadStatus status;
  } cases[] = {
      {fifo, ReadStatus::kNotRegular},
      {"/dev/zero", ReadStatus::kNotRegular},
      {dir.Path(""), ReadStatus::kFolder},
      {file + "/x", ReadStatus::kMissing},
      {dir.Path("dangling"), ReadStatus::kMissing},
      {"", ReadStatus::kMissing},
      {file, ReadStatus::kOk},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer;
    EXPECT_EQ(ReadWholeFile(c.path, buffer), c.status) << c.path;
    EXPECT_EQ(buffer.size, c.status == ReadStatus::kOk ? 1u : 0u) << c.path;
  }
}

}  // namespace
}  // namespace tolvarix
