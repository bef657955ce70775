// A program stopped by a signal in the middle of its write leaves no temporary file and
// the previous output untouched; one killed outright leaves a temporary file that the next
// write to the same target removes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "common/temporary_files.h"
#include "fault_fixture.h"

extern char** environ;

namespace tolvarix::testing {
namespace {

std::vector<std::string> TemporaryNames(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : FolderNames(folder)) {
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

bool HasTemporary(const std::filesystem::path& folder) { return !TemporaryNames(folder).empty(); }

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

struct StoppedRun {
  pid_t pid = 0;
  int status = 0;
};

// Merges bigger lists into `out` until `sig` lands while the temporary file exists;
// nothing when every run finished first.
std::optional<StoppedRun> SignalMidWrite(const TempDir& dir, const std::string& out, int sig) {
  // The signal must land while the temporary file exists; bigger lists until it does.
  for (size_t count = 2'000'000; count <= 16'000'000; count *= 2) {
    const std::string src = dir.Write("src.txt", AddressLines(count));
    std::vector<std::string> args = {TOLVARIX_CLI_PATH, "merge", "-q", "-o", out, src};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    StoppedRun run;
    if (posix_spawn(&run.pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start tolvarix-cli";
      return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool caught = false;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (HasTemporary(dir.Root())) {
        ::kill(run.pid, sig);
        caught = true;
        break;
      }
      if (::waitpid(run.pid, &run.status, WNOHANG) == run.pid) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!exited) {
      EXPECT_EQ(::waitpid(run.pid, &run.status, 0), run.pid);
    }
    std::filesystem::remove(src);
    if (caught) return run;
  }
  return std::nullopt;
}

TEST(SignalFaultTest, StoppedMidWriteRemovesItsTemporaryFile) {
  TempDir dir;
  const std::string out = dir.Write("out.txt", "previous\r\n");
  std::optional<StoppedRun> run = SignalMidWrite(dir, out, SIGTERM);
  if (!run) GTEST_SKIP() << "every run finished before the signal could be sent";
  // Either the signal ended it, or it had just finished its write.
  if (WIFSIGNALED(run->status)) {
    EXPECT_EQ(WTERMSIG(run->status), SIGTERM);
    EXPECT_EQ(TempDir::Read(out), "previous\r\n");
  }
  EXPECT_FALSE(HasTemporary(dir.Root()));
}

TEST(SignalFaultTest, TemporaryLeftByAKilledRunIsRemovedByTheNextWrite) {
  TempDir dir;
  const std::string out = dir.Write("out.txt", "previous\r\n");
  std::optional<StoppedRun> run = SignalMidWrite(dir, out, SIGKILL);
  if (!run || !WIFSIGNALED(run->status)) GTEST_SKIP() << "no run was killed mid-write";
  EXPECT_EQ(TempDir::Read(out), "previous\r\n");
  std::vector<std::string> left = TemporaryNames(dir.Root());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".out.txt.tmp-" + std::to_string(run->pid) + "-")) << left[0];

  const std::string src = dir.Write("small.txt", "a@b\n");
  ChildResult again = RunCli({"merge", "-q", "-o", out, src});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(TempDir::Read(out), "a@b\r\n");
  EXPECT_FALSE(HasTemporary(dir.Root()));
}

// The saved copies of a result (".NAME.saved-...") in `folder`.
std::vector<std::string> SavedNames(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : FolderNames(folder)) {
    if (name.find(".saved-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// A hard-linked target is rewritten by copying the finished temporary file into it. A
// signal once that copy has begun (the target's size changed) leaves the old text half
// overwritten: the complete result must stay on disk under a name that says so, the
// program must say where (when it can), and a later run must leave it.
TEST(SignalFaultTest, SignalDuringTheCopyInPlaceKeepsTheCompleteResult) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    TempDir work;  // sources and messages, apart from the target's folder
    TempDir dir;
    const std::string previous = "previous\r\n";
    const std::string out = dir.Write("out.txt", previous);
    std::filesystem::create_hard_link(out, dir.Path("other.txt"));
    bool stopped = false;
    for (size_t count = 4'000'000; count <= 16'000'000 && !stopped; count *= 2) {
      const std::string text = AddressLines(count);
      const std::string src = work.Write("src.txt", text);
      const std::string errPath = work.Path("err.txt");
      std::vector<std::string> args = {TOLVARIX_CLI_PATH, "merge", "-q", "-o", out, src};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      int status = 0;
      bool exited = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::file_size(out) != previous.size()) {
          ::kill(pid, sig);
          break;
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          exited = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (!exited) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      }
      std::string expected;
      expected.reserve(text.size() + count);
      for (char c : text) {
        if (c == '\n') expected += '\r';
        expected += c;
      }
      const std::string now = TempDir::Read(out);
      if (!WIFSIGNALED(status) || now == expected) {
        // The run finished its copy before the signal: rewrite the target with a bigger list.
        ASSERT_TRUE(now == expected || now == previous) << "exit " << status;
        ASSERT_EQ(TempDir::Read(dir.Path("other.txt")), now);
        for (const std::string& name : SavedNames(dir.Root())) {
          EXPECT_TRUE(TempDir::Read(dir.Path(name)) == expected);  // killed just after the copy
          std::filesystem::remove(dir.Path(name));
        }
        dir.Write("out.txt", previous);
        continue;
      }
      stopped = true;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_FALSE(HasTemporary(dir.Root()));
      std::vector<std::string> saved = SavedNames(dir.Root());
      ASSERT_EQ(saved.size(), 1u) << "the complete result was not kept";
      EXPECT_TRUE(saved[0].starts_with(".out.txt.saved-" + std::to_string(pid) + "-")) << saved[0];
      EXPECT_TRUE(TempDir::Read(dir.Path(saved[0])) == expected);
      if (sig != SIGKILL) {
        const std::string err = TempDir::Read(errPath);
        EXPECT_NE(err.find(out), std::string::npos) << err;
        EXPECT_NE(err.find("the complete result is in " + dir.Path(saved[0])), std::string::npos)
            << err;
      }
      // A later write to the same target is no reason to remove it.
      const std::string small = work.Write("small.txt", "a@b\n");
      ChildResult again = RunCli({"merge", "-q", "-o", out, small});
      EXPECT_EQ(again.exitCode, 0) << again.err;
      EXPECT_EQ(TempDir::Read(out), "a@b\r\n");
      EXPECT_EQ(SavedNames(dir.Root()), saved);
      EXPECT_EQ(Stat(out).st_ino, Stat(dir.Path("other.txt")).st_ino);
    }
    if (!stopped) GTEST_SKIP() << "every copy finished before the signal could be sent";
  }
}

// A split makes a temporary file for each piece while the signal's clean-up runs: none
// is left, at whatever moment the signal lands.
TEST(SignalFaultTest, StoppedSplitLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string src = dir.Write("src.txt", AddressLines(1'000'000));
  const std::filesystem::path pieces = dir.Root() / "pieces";
  int stopped = 0;
  for (int delay = 20; delay <= 200; delay += 30) {
    std::filesystem::remove_all(pieces);
    std::filesystem::create_directory(pieces);
    std::vector<std::string> args = {
        TOLVARIX_CLI_PATH, "split", "-q", "--size", "500", "-o", (pieces / "p.txt").string(), src};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++stopped;
    EXPECT_EQ(TemporaryNames(pieces), std::vector<std::string>{}) << "after " << delay << " ms";
  }
  if (stopped == 0) GTEST_SKIP() << "every split finished before the signal";
}

// The clean-up both programs install: the window starts browsers and helper processes,
// so it cannot block the signals; a handler wakes the thread that removes the files.
TEST(SignalFaultTest, CleanUpRemovesTheListedFilesAndEndsByTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string listed = dir.Write(".out.txt.tmp-1-00000000", "partial");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static TemporaryFiles temporaries;
      temporaries.Add(listed);
      temporaries.RemoveOnSignal();
      // A file size limit fails a write instead of killing the program.
      struct sigaction xfsz {};
      ::sigaction(SIGXFSZ, nullptr, &xfsz);
      char state = xfsz.sa_handler == SIG_IGN ? 'i' : 'd';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &state, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'i');
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(std::filesystem::exists(listed));
  }
}

}  // namespace
}  // namespace tolvarix::testing
