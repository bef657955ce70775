// A program stopped by a signal in the middle of its write leaves no temporary file and
// the previous output untouched; one killed outright leaves a temporary file that the next
// write to the same target removes.

#include <signal.h>
#include <spawn.h>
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
