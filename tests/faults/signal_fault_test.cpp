// A command line stopped by a signal in the middle of its write leaves no temporary file
// and the previous output untouched.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "fault_fixture.h"

extern char** environ;

namespace tolvarix::testing {
namespace {

bool HasTemporary(const std::filesystem::path& folder) {
  for (const std::string& name : FolderNames(folder)) {
    if (name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

TEST(SignalFaultTest, StoppedMidWriteRemovesItsTemporaryFile) {
  TempDir dir;
  const std::string out = dir.Write("out.txt", "previous\r\n");
  bool caught = false;
  // The signal must land while the temporary file exists; bigger lists until it does.
  for (size_t count = 2'000'000; !caught && count <= 16'000'000; count *= 2) {
    const std::string src = dir.Write("src.txt", AddressLines(count));
    std::vector<std::string> args = {TOLVARIX_CLI_PATH, "merge", "-q", "-o", out, src};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (HasTemporary(dir.Root())) {
        ::kill(pid, SIGTERM);
        caught = true;
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!exited) {
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    if (caught) {
      // Either the signal ended it, or it had just finished its write.
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(TempDir::Read(out), "previous\r\n");
      }
      EXPECT_FALSE(HasTemporary(dir.Root()));
    }
  }
  if (!caught) GTEST_SKIP() << "every run finished before the signal could be sent";
}

}  // namespace
}  // namespace tolvarix::testing
