// The program's files where Linux keeps them: an installed program (a system folder, the
// install prefix, a folder of another user) only in the running user's configuration
// folder, root's included; a portable copy beside itself first. Tried as root and as a
// plain user; and the command line reading the window's translation file by the same rule.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pwd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "child_process.h"
#include "common/user_config.h"
#include "fault_fixture.h"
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

TEST_F(ConfigFolderTest, PortableCopyReadsBesideItselfFirstThenTheConfigFolder) {
  const std::string beside = ProgramFolder() + "x.ini";
  const std::string config = ConfigHome() + "/tolvarix/x.ini";
  // Neither: the configuration folder's, which does not exist.
  EXPECT_EQ(FileToRead(ProgramFolder(), "x.ini"), config);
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

TEST_F(ConfigFolderTest, OnlyAFolderOfTheUsersOwnOutsideTheSystemIsAPortableCopy) {
  std::filesystem::create_directories(dir.Path("prefix/bin"));
  std::filesystem::create_directory_symlink("/usr/bin", dir.Path("link-to-usr-bin"));
  std::filesystem::create_directories(dir.Path("others"));
  ASSERT_EQ(::chown(dir.Path("others").c_str(), 65534, 65534), 0);
  struct Case {
    std::string folder;
    std::string prefix;
    bool portable;
  };
  const Case cases[] = {
      {ProgramFolder(), "/usr/local", true},
      {dir.Path("bin"), "/usr/local", true},  // without the trailing slash
      {"/usr/bin/", "/usr/local", false},
      {"/usr/local/bin/", "/usr/local", false},
      {"/bin/", "/usr/local", false},
      {"/opt/tolvarix/bin/", "/usr/local", false},
      {"/", "/usr/local", false},
      {dir.Path("link-to-usr-bin") + "/", "/usr/local", false},   // links are resolved
      {dir.Path("prefix/bin") + "/", dir.Path("prefix"), false},  // under the install prefix
      {dir.Path("others") + "/", "/usr/local", false},            // another user's folder
      {dir.Path("missing") + "/", "/usr/local", false},
      {"", "/usr/local", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPortableCopy(c.folder, c.prefix), c.portable) << c.folder;
  }
}

TEST_F(ConfigFolderTest, InstalledProgramReadsAndWritesOnlyTheConfigFolder) {
  // A program folder that is not the running user's (root's own files beside an installed
  // program are in /usr/bin, which is tried as the plain user below).
  const std::string program = dir.Path("installed") + "/";
  std::filesystem::create_directories(program);
  dir.Write("installed/x.ini", "beside");
  ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  const std::string config = ConfigHome() + "/tolvarix/x.ini";

  EXPECT_EQ(FileToRead(program, "x.ini"), config);  // not the file beside, which exists
  EXPECT_EQ(FileToRead("/usr/bin/", "x.ini"), config);
  EXPECT_EQ(FileToWrite(program, "x.ini"), config);
  EXPECT_EQ(FileToWrite("/usr/bin/", "x.ini"), config);
}

TEST_F(ConfigFolderTest, HomeOfAnotherUserGivesWayToTheUsersOwn) {
  // sudo may keep the invoking user's HOME; root's files then still go to root's home.
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root and useradd";
  const std::string home = dir.Path("their-home");
  std::filesystem::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), user->uid, user->gid), 0);
  ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv theirs("HOME", home);
  const passwd* root = ::getpwuid(::geteuid());
  ASSERT_NE(root, nullptr);
  const std::string own = std::string(root->pw_dir) + "/.config/tolvarix/";
  EXPECT_EQ(UserConfigFolder(), own);
  {
    ScopedEnv theirConfig("XDG_CONFIG_HOME", home + "/.config");
    EXPECT_EQ(UserConfigFolder(), own);
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/.config"));
}

// Runs `body` in a child switched to `user`; what it returns comes back, one line each.
std::vector<std::string> AsUser(const testing::PlainUser& user,
                                const std::function<std::vector<std::string>()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(3);
    std::string out;
    for (const std::string& line : body()) out += line + "\n";
    const ssize_t written = ::write(fds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 4);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

TEST_F(ConfigFolderTest, PlainUserNeverUsesRootsFilesBesideTheProgram) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root and useradd";
  ::chmod(dir.Root().c_str(), 0755);
  // Root's settings beside a program of root's (as root's run of an older release left them).
  ::chmod(dir.Path("bin").c_str(), 0755);
  dir.Write("bin/x.ini", "root's");
  // The user's own home and a portable copy in a folder of the user's.
  const std::string home = dir.Path("home");
  const std::string own = dir.Path("home/portable") + "/";
  std::filesystem::create_directories(own);
  for (const std::string& folder : {home, own}) {
    ASSERT_EQ(::chown(folder.c_str(), user->uid, user->gid), 0);
  }
  ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv theirs("HOME", home);
  const std::string config = home + "/.config/tolvarix/x.ini";

  const std::vector<std::string> answers = AsUser(*user, [&] {
    return std::vector<std::string>{FileToRead(ProgramFolder(), "x.ini"),
                                    FileToWrite(ProgramFolder(), "x.ini"),
                                    FileToRead("/usr/bin/", "x.ini"),
                                    FileToWrite("/usr/bin/", "x.ini"), FileToWrite(own, "x.ini")};
  });
  EXPECT_EQ(answers, (std::vector<std::string>{config, config, config, config, own + "x.ini"}));
  struct stat st {};
  ASSERT_EQ(::stat((home + "/.config/tolvarix").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user->uid);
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
