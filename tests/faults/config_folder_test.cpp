// The program's files where Linux keeps them: beside the program first, the user's
// configuration folder when the program's folder has no file or cannot take one; and the
// command line reading the window's translation file by the same rule.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "child_process.h"
#include "common/user_config.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ConfigFolderTest : public ::testing::Test {
 protected:
  std::string ProgramFolder() const { return dir.Path("bin") + "/"; }
  std::string ConfigHome() const { return dir.Path("config"); }
  void SetUp() override { std::filesystem::create_directories(dir.Path("bin")); }

  TempDir dir;
  ScopedEnv xdg{"XDG_CONFIG_HOME", ConfigHome()};
};

TEST_F(ConfigFolderTest, ConfigFolderFromXdgElseHome) {
  EXPECT_EQ(UserConfigFolder(), ConfigHome() + "/tolvarix/");
  {
    // A relative XDG_CONFIG_HOME is to be ignored.
    ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/config"));
    ScopedEnv home("HOME", dir.Path("home"));
    EXPECT_EQ(UserConfigFolder(), dir.Path("home") + "/.config/tolvarix/");
  }
  {
    ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", dir.Path("home") + "/");
    EXPECT_EQ(UserConfigFolder(), dir.Path("home") + "/.config/tolvarix/");
  }
}

TEST_F(ConfigFolderTest, ReadBesideTheProgramFirstThenTheConfigFolder) {
  const std::string beside = ProgramFolder() + "x.ini";
  const std::string config = ConfigHome() + "/tolvarix/x.ini";
  // Neither: the place beside the program, which does not exist.
  EXPECT_EQ(FileToRead(ProgramFolder(), "x.ini"), beside);
  std::filesystem::create_directories(ConfigHome() + "/tolvarix");
  dir.Write("config/tolvarix/x.ini", "c");
  EXPECT_EQ(FileToRead(ProgramFolder(), "x.ini"), config);
  dir.Write("bin/x.ini", "b");
  EXPECT_EQ(FileToRead(ProgramFolder(), "x.ini"), beside);
  // A folder of that name beside the program is no file.
  std::filesystem::remove(beside);
  std::filesystem::create_directory(beside);
  EXPECT_EQ(FileToRead(ProgramFolder(), "x.ini"), config);
}

TEST_F(ConfigFolderTest, WriteBesideAWritableProgramElseIntoACreatedConfigFolder) {
  EXPECT_EQ(FileToWrite(ProgramFolder(), "x.ini"), ProgramFolder() + "x.ini");
  EXPECT_FALSE(std::filesystem::exists(ConfigHome()));

  auto readOnly = [](const std::string&) { return false; };
  EXPECT_EQ(FileToWrite(ProgramFolder(), "x.ini", readOnly), ConfigHome() + "/tolvarix/x.ini");
  struct stat st {};
  ASSERT_EQ(::stat((ConfigHome() + "/tolvarix").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Neither place can take it: a file stands where the configuration folder would be.
  ScopedEnv blocked("XDG_CONFIG_HOME", dir.Write("not-a-folder", ""));
  EXPECT_EQ(FileToWrite(ProgramFolder(), "x.ini", readOnly), "");
}

TEST_F(ConfigFolderTest, ProgramFolderOfAnotherOwnerIsNotWritableForAPlainUser) {
  // Root may write anywhere, so the check is tried by a child that drops to "nobody".
  ::chmod(dir.Root().c_str(), 0755);
  ::chmod(dir.Path("bin").c_str(), 0755);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(IsFolderWritable(ProgramFolder()) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot switch to a plain user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a plain user may write into root's 0755 folder";
}

TEST_F(ConfigFolderTest, CommandLineReportFollowsTheTranslationInTheConfigFolder) {
  std::filesystem::create_directories(ConfigHome() + "/tolvarix");
  dir.Write("config/tolvarix/ToolsBig5.ini",
            "[ToolsFrm]\r\nFisn1=Done: [\r\nFisn2=] written, [\r\nFisn3=] read.\r\n");
  const std::string source = dir.Write("a.txt", "a@x\r\nb@y\r\n");
  testing::ChildLimits limits;
  limits.env = {{"XDG_CONFIG_HOME", ConfigHome()}};
  testing::ChildResult r = testing::RunCli({"merge", "-o", dir.Path("out.txt"), source}, limits);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Done: [2] written, [2] read.\n");

  // Without it the report is the shipped English one, as the tests' locale is not Chinese.
  limits.env = {{"XDG_CONFIG_HOME", dir.Path("empty")}};
  r = testing::RunCli({"merge", "-o", dir.Path("out.txt"), source}, limits);
  EXPECT_EQ(r.out.rfind("Done! Addresses written [2]", 0), 0u) << r.out;
}

}  // namespace
}  // namespace tolvarix
