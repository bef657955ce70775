// Runs under a process limit: worker threads that cannot be started are done without,
// and the operation runs to its end on the threads there are.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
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
      {{"scramble"}, "[60003], 原总个数[60003]"},
      {{"dedupe"}, "[60002], 原总个数[60003]"},
      {{"group"}, "[60003], 原总个数[60003]"},
      {{"split", "--size", "25000"}, "整理完成！"},
      {{"exclude", "--exclude", source}, "[0], 原总个数[60003]"},
  };
  // One process of the user's own at most: no thread at all, or two besides the main one.
  for (const char* limit : {"--nproc=1:1", "--nproc=3:3"}) {
    for (const auto& run : runs) {
      std::vector<std::string> args{limit,
                                    "/usr/bin/setpriv",
                                    "--reuid=" + uid,
                                    "--regid=" + gid,
                                    "--clear-groups",
                                    TOLVARIX_CLI_PATH};
      args.insert(args.end(), run.args.begin(), run.args.end());
      args.insert(args.end(), {"-o", dir.Path("out.txt"), source});
      ChildResult r = RunProgram("/usr/bin/prlimit", args);
      EXPECT_EQ(r.signal, 0) << run.args[0] << " " << limit << ": " << r.err;
      EXPECT_EQ(r.exitCode, 0) << run.args[0] << " " << limit << ": " << r.err;
      EXPECT_NE(r.out.find(run.report), std::string::npos) << run.args[0] << ": " << r.out;
      EXPECT_FALSE(testing::HasTempFile(dir.Path(""))) << run.args[0];
    }
  }
}

}  // namespace
}  // namespace tolvarix
