// Runs under process and address-space limits: worker threads that cannot be started
// are done without, and an operation that runs out of memory, or meets an entry too long
// to compare, says so and leaves the output as it was, with no temporary file.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/compare_no_case.h"
#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::kSanitizedBuild;
using testing::RunProgram;
using testing::TempDir;

constexpr const char* kUser = "tolvarix-limits";

// A plain user to run as (the process limit does not bind root); empty when none can be
// had.
std::string PlainUser() {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 ||
      ::access("/usr/bin/prlimit", X_OK) != 0) {
    return {};
  }
  if (!::getpwnam(kUser)) {
    const std::string add =
        std::string("useradd -M -s /usr/sbin/nologin ") + kUser + " 2>/dev/null";
    if (std::system(add.c_str()) != 0 && !::getpwnam(kUser)) return {};
  }
  const passwd* pw = ::getpwnam(kUser);
  return pw ? std::to_string(pw->pw_uid) + ":" + std::to_string(pw->pw_gid) : std::string();
}

TEST(ThreadLimitTest, OperationsRunOnTheThreadsThatCouldStart) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizers' own threads are bound by the limit too";
  const std::string ids = PlainUser();
  if (ids.empty()) GTEST_SKIP() << "needs root, setpriv, prlimit and useradd";
  const std::string uid = ids.substr(0, ids.find(':')), gid = ids.substr(ids.find(':') + 1);
  TempDir dir;
  ::chmod(dir.Path("").c_str(), 0777);
  // Large enough for every phase to ask for threads.
  std::string lines = testing::AddressLines(60000);
  lines += "josé@example.com\nJOSÉ@example.com\n张伟@example.com\n";
  const std::string source = dir.Write("in.txt", lines);
  ::chmod(source.c_str(), 0644);
  const struct {
    std::vector<std::string> args;
    std::string report;
  } runs[] = {
      {{"scramble"}, "[60003], addresses read [60003]"},
      {{"dedupe"}, "[60002], addresses read [60003]"},
      {{"group"}, "[60003], addresses read [60003]"},
      {{"split", "--size", "25000"}, std::string(testing::kReportStart)},
      {{"exclude", "--exclude", source}, "[0], addresses read [60003]"},
  };
  // The leak checker needs a thread of its own at exit, which the limit does not allow.
  testing::ChildLimits noLeakCheck;
  const char* asan = std::getenv("ASAN_OPTIONS");
  noLeakCheck.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  // The process itself and one thread at most, or three.
  for (const char* limit : {"--nproc=2:2", "--nproc=4:4"}) {
    for (const auto& run : runs) {
      std::vector<std::string> args{limit,
                                    "/usr/bin/setpriv",
                                    "--reuid=" + uid,
                                    "--regid=" + gid,
                                    "--clear-groups",
                                    TOLVARIX_CLI_PATH};
      args.insert(args.end(), run.args.begin(), run.args.end());
      args.insert(args.end(), {"-o", dir.Path("out.txt"), source});
      ChildResult r = RunProgram("/usr/bin/prlimit", args, noLeakCheck);
      // The user's previous run may still be counted a moment after it ended, and then
      // setpriv cannot start the program (126): that is no result yet.
      for (int retry = 0; retry < 100 && r.exitCode == 126; ++retry) {
        ::usleep(50000);
        r = RunProgram("/usr/bin/prlimit", args, noLeakCheck);
      }
      EXPECT_EQ(r.signal, 0) << run.args[0] << " " << limit << ": " << r.err;
      EXPECT_EQ(r.exitCode, 0) << run.args[0] << " " << limit << ": " << r.err;
      EXPECT_NE(r.out.find(run.report), std::string::npos) << run.args[0] << ": " << r.out;
      EXPECT_FALSE(testing::HasTempFile(dir.Path(""))) << run.args[0];
    }
  }
}

// The result of a run that had to stop: exit 1, the reason, the previous output kept.
void ExpectStoppedCleanly(const ChildResult& r, const TempDir& dir, std::string_view reason) {
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  EXPECT_TRUE(TempDir::Read(dir.Path("out.txt")) == "previous\r\n") << "the output was replaced";
  EXPECT_FALSE(testing::HasTempFile(dir.Path("")));
}

TEST(MemoryLimitTest, RunningOutOfAddressSpaceIsReportedAndReplacesNothing) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  TempDir dir;
  const std::string big = dir.Write("big.txt", testing::AddressLines(2000000));
  const std::string small = dir.Write("small.txt", testing::AddressLines(60000));
  // Too small for two million addresses, whatever the phase it stops in.
  dir.Write("out.txt", "previous\r\n");
  ChildResult r =
      RunProgram("/usr/bin/prlimit", {"--as=" + std::to_string(200 << 20), TOLVARIX_CLI_PATH,
                                      "dedupe", "-o", dir.Path("out.txt"), big});
  ExpectStoppedCleanly(r, dir, "not enough memory to ");
  // Limits at which threads can start or not: a small list is done or refused, never
  // aborted.
  for (int mib : {80, 100, 120, 200}) {
    dir.Write("out.txt", "previous\r\n");
    r = RunProgram("/usr/bin/prlimit", {"--as=" + std::to_string(mib << 20), TOLVARIX_CLI_PATH,
                                        "scramble", "-o", dir.Path("out.txt"), small});
    EXPECT_EQ(r.signal, 0) << mib << " MiB: " << r.err;
    if (r.exitCode == 0) {
      EXPECT_EQ(testing::CrLfLines(TempDir::Read(dir.Path("out.txt"))).size(), 60000u);
    } else {
      ExpectStoppedCleanly(r, dir, "not enough memory to ");
    }
  }
}

// Few descriptors: a split holds as many pieces as the limit allows and commits the
// oldest early, never one that is a source still to be read; a source that cannot be
// opened for want of descriptors is not called unreadable.
TEST(DescriptorLimitTest, SplitFitsTheLimitAndTheLackIsNamed) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  TempDir dir;
  const std::string list = dir.Write("s.txt", testing::AddressLines(2100));
  const std::string later = dir.Write("p150.txt", "ORIGINAL-1@k\r\nORIGINAL-2@k\r\n");
  ChildResult r =
      RunProgram("/usr/bin/prlimit", {"--nofile=20:20", TOLVARIX_CLI_PATH, "split", "-q", "--size",
                                      "10", "-o", dir.Path("p.txt"), list, later});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> piece = testing::CrLfLines(TempDir::Read(dir.Path("p150.txt")));
  ASSERT_EQ(piece.size(), 10u) << TempDir::Read(dir.Path("p150.txt")) << r.err;
  EXPECT_EQ(piece[9], "user101499@example.com");
  EXPECT_EQ(TempDir::Read(dir.Path("p211.txt")), "ORIGINAL-1@k\r\nORIGINAL-2@k\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("p212.txt")));
  EXPECT_FALSE(testing::HasTempFile(dir.Path("")));

  // Pieces that are sources go last: when the limit fails the run, none is replaced.
  TempDir again;
  std::vector<std::string> args = {
      "--nofile=20:20",      TOLVARIX_CLI_PATH, "split", "-q", "--size", "10", "-o",
      again.Path("part.txt")};
  std::vector<std::string> before;
  for (int k = 1; k <= 60; ++k) {
    before.push_back(testing::AddressLines(20, "k" + std::to_string(k) + ".com"));
    args.push_back(again.Write("part" + std::to_string(k) + ".txt", before.back()));
  }
  r = RunProgram("/usr/bin/prlimit", args);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
  for (int k = 1; k <= 60; ++k) {
    ASSERT_EQ(TempDir::Read(again.Path("part" + std::to_string(k) + ".txt")), before[k - 1]) << k;
  }
  EXPECT_FALSE(testing::HasTempFile(again.Path("")));

  // The sanitizers' runtime needs descriptors of its own to check the program.
  if (kSanitizedBuild) return;
  const std::string out = dir.Write("out.txt", "previous\r\n");
  for (int limit : {6, 7}) {
    r = RunProgram("/usr/bin/prlimit",
                   {"--nofile=" + std::to_string(limit) + ":" + std::to_string(limit),
                    TOLVARIX_CLI_PATH, "merge", "-q", "-o", out, list, later});
    EXPECT_EQ(r.exitCode, 1) << limit;
    EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << limit << ": " << r.err;
    EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
    EXPECT_EQ(TempDir::Read(out), "previous\r\n");
  }
}

// An entry longer than the collator takes sorts after every other one, beside other
// characters as in an all-ASCII list, and an exclusion file finds it by its letters.
TEST(EntryTooLongTest, IsSortedLastAndExcludedWhateverTheOtherEntries) {
  TempDir dir;
  const std::string tail(kMaxCollatorUnits, 'a');
  // The short entries in their order: the other one is "b@x" or "\xC3\xA9@x".
  const std::vector<std::string> orders[] = {{"A@x", "b@x", "c@x"}, {"A@x", "c@x", "\xC3\xA9@x"}};
  for (const std::vector<std::string>& shortOnes : orders) {
    const std::string other = shortOnes[1] == "c@x" ? shortOnes[2] : shortOnes[1];
    SCOPED_TRACE(other);
    auto sorted = [&shortOnes](std::vector<std::string> longOnes) {
      std::vector<std::string> lines = shortOnes;
      lines.insert(lines.end(), longOnes.begin(), longOnes.end());
      return lines;
    };
    const std::string longLine = "L" + tail + "@x";
    const std::string source =
        dir.Write("in.txt", "c@x\n" + longLine + "\n" + other + "\nA@x\nl" + tail + "@X\n");
    const std::string except = dir.Write("except.txt", "l" + tail + "@x\nc@x\n");
    const struct {
      std::vector<std::string> args;
      std::vector<std::string> lines;
    } runs[] = {
        {{"scramble"}, sorted({longLine, "l" + tail + "@X"})},
        {{"dedupe"}, sorted({longLine})},
        {{"exclude", "--exclude", except}, {other, "A@x"}},
    };
    for (const auto& run : runs) {
      SCOPED_TRACE(run.args[0]);
      std::vector<std::string> args = run.args;
      args.insert(args.end(), {"-q", "-o", dir.Path("out.txt"), source});
      ChildResult r = testing::RunCli(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      // Equal entries in either spelling, the kept order of exclude in any order.
      auto lowered = [&run](std::vector<std::string> lines) {
        for (std::string& line : lines) {
          std::transform(line.begin(), line.end(), line.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        }
        if (run.args[0] == "exclude") std::sort(lines.begin(), lines.end());
        return lines;
      };
      const std::vector<std::string> lines =
          lowered(testing::CrLfLines(TempDir::Read(dir.Path("out.txt"))));
      const std::vector<std::string> expected = lowered(run.lines);
      ASSERT_EQ(lines.size(), expected.size());
      for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_TRUE(lines[k] == expected[k]) << k << ": " << lines[k].substr(0, 20);
      }
    }
  }
}

// Keys are refused for an entry too long by its length alone, before the copies of it the
// key would need (four bytes a character and two of two bytes) are made.
TEST(EntryTooLongTest, KeysRefuseALongLineBeforeCopyingIt) {
  TempDir dir;
  constexpr size_t kBytes = size_t{64} << 20;
  std::string text = "a@x\n\xC3\xA9";
  text.append(kBytes, 'a');
  text += "\nb@x\n";
  const std::string source = dir.Write("in.txt", text);
  text.clear();
  text.shrink_to_fit();
  dir.Write("out.txt", "previous\r\n");
  ChildResult r = testing::RunCli({"keys", "-q", "-o", dir.Path("out.txt"), source});
  ExpectStoppedCleanly(r, dir, "too long to be compared");
  // The gathered list holds the line once, its cutting perhaps once more.
  if (!kSanitizedBuild) {
    EXPECT_LT(static_cast<size_t>(r.peakKb) * 1024, 3 * kBytes) << r.peakKb << " KiB at the peak";
  }
}

}  // namespace
}  // namespace tolvarix
