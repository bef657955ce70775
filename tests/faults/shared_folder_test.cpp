// An output path that another user prepared: a link planted in a shared folder, a block
// device. The write follows a link only where the kernel would follow it for a write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "common/safe_file_writer.h"
#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::FolderNames;
using testing::RunCli;
using testing::TempDir;

// Who owns the shared folder and the link planted in it, and whether the kernel's rule for
// links in sticky folders follows it.
struct PlantedLinkCase {
  const char* what;
  mode_t folderMode;
  bool folderIsTheUsers;
  bool linkIsTheUsers;
  bool followed;
};
constexpr PlantedLinkCase kPlantedLinkCases[] = {
    {"another user's link in a sticky shared folder", 01777, false, true, false},
    {"our own link in a sticky shared folder", 01777, false, false, true},
    {"the folder owner's link", 01777, true, true, true},
    {"a shared folder without the sticky bit", 0777, false, true, true},
    {"a sticky folder not everyone may write to", 01770, false, true, true},
};

// A shared folder with the case's mode and owner, and in it `name` linking to `target`.
std::string PlantLink(const TempDir& dir, const std::string& folderName, const PlantedLinkCase& c,
                      const testing::PlainUser& user, const std::string& name,
                      const std::string& target) {
  const std::string folder = dir.Path(folderName);
  std::filesystem::create_directory(folder);
  EXPECT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
  if (c.folderIsTheUsers) {
    EXPECT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);
  }
  const std::string link = folder + "/" + name;
  std::filesystem::create_symlink(target, link);
  if (c.linkIsTheUsers) {
    EXPECT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
  }
  return link;
}

TEST(SharedFolderTest, PlantedLinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root to create a second user";
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  std::filesystem::create_directory(dir.Path("private"));
  const std::string secret = dir.Path("private/secret.conf");
  int n = 0;
  for (const PlantedLinkCase& c : kPlantedLinkCases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dangling ? ", dangling" : ""));
      std::filesystem::remove(secret);
      if (!dangling) {
        dir.Write("private/secret.conf", "root only\n");
        ::chmod(secret.c_str(), 0600);
      }
      const std::string link =
          PlantLink(dir, "shared" + std::to_string(n++), c, *user, "report.txt", secret);
      const std::string folder = std::filesystem::path(link).parent_path().string();

      {
        SafeFileWriter probe;  // opened only: the target stays as it is
        EXPECT_EQ(probe.Open(link), c.followed) << probe.Error();
        if (!c.followed) {
          EXPECT_NE(probe.Error().find("another user"), std::string::npos) << probe.Error();
        }
      }

      ChildResult r = RunCli({"merge", "-q", "-o", link, source});
      EXPECT_EQ(r.exitCode, c.followed ? 0 : 1) << r.err;
      if (!c.followed) {
        EXPECT_NE(r.err.find("another user"), std::string::npos) << r.err;
      }
      EXPECT_TRUE(std::filesystem::is_symlink(link));
      EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"report.txt"}));
      if (c.followed) {
        EXPECT_EQ(TempDir::Read(secret), "a@b\r\n");
      } else if (dangling) {
        EXPECT_FALSE(std::filesystem::exists(secret));
      } else {
        EXPECT_EQ(TempDir::Read(secret), "root only\n");
        EXPECT_EQ(FolderNames(dir.Path("private")), (std::set<std::string>{"secret.conf"}));
      }
    }
  }
}

// The same rule for a link in the middle of the path: another user's `job` pointing at
// root's private folder, reached directly, through our own link to it, or as the folder of
// a last component's link.
TEST(SharedFolderTest, PlantedLinkInTheMiddleOfThePathIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root to create a second user";
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  const std::string privateFolder = dir.Path("private");
  std::filesystem::create_directory(privateFolder);
  ASSERT_EQ(::chmod(privateFolder.c_str(), 0700), 0);
  const std::string secret = privateFolder + "/secret.conf";
  int n = 0;
  for (const PlantedLinkCase& c : kPlantedLinkCases) {
    const std::string job =
        PlantLink(dir, "shared" + std::to_string(n), c, *user, "job", privateFolder);
    const std::string alias = dir.Path("alias" + std::to_string(n));
    std::filesystem::create_symlink(job, alias);
    const std::string last = dir.Path("last" + std::to_string(n) + ".txt");
    std::filesystem::create_symlink(job + "/secret.conf", last);
    ++n;
    for (const std::string& out : {job + "/secret.conf", alias + "/secret.conf", last}) {
      SCOPED_TRACE(std::string(c.what) + ": " + out);
      dir.Write("private/secret.conf", "root only\n");
      ::chmod(secret.c_str(), 0600);
      {
        SafeFileWriter probe;
        EXPECT_EQ(probe.Open(out), c.followed) << probe.Error();
        if (!c.followed) {
          EXPECT_NE(probe.Error().find("another user"), std::string::npos) << probe.Error();
          EXPECT_NE(probe.Error().find(job), std::string::npos) << probe.Error();
        }
      }
      ChildResult r = RunCli({"merge", "-q", "-o", out, source});
      EXPECT_EQ(r.exitCode, c.followed ? 0 : 1) << r.err;
      EXPECT_EQ(TempDir::Read(secret), c.followed ? "a@b\r\n" : "root only\n");
      if (!c.followed) {
        EXPECT_NE(r.err.find("another user"), std::string::npos) << r.err;
      }
      EXPECT_EQ(FolderNames(privateFolder), (std::set<std::string>{"secret.conf"}));
    }
  }
}

// A file or named pipe another user made first in a shared sticky folder: the kernel's
// protected_regular and protected_fifos rules, applied whatever the sysctls say, so that
// root's list never lands in a file the other user can read.
TEST(SharedFolderTest, FileAnotherUserMadeFirstInASharedFolderIsNotWritten) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root to create a second user";
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  const struct {
    const char* what;
    mode_t folderMode;
    bool folderIsTheUsers;
    bool fileIsTheUsers;
    bool fifo;
    bool written;
  } cases[] = {
      {"another user's file in a sticky shared folder", 01777, false, true, false, false},
      {"another user's named pipe in a sticky shared folder", 01777, false, true, true, false},
      {"our own file in a sticky shared folder", 01777, false, false, false, true},
      {"the folder owner's file", 01777, true, true, false, true},
      {"a shared folder without the sticky bit", 0777, false, true, false, true},
      {"a sticky folder not everyone may write to", 01770, false, true, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir.Path("shared" + std::to_string(n++));
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    if (c.folderIsTheUsers) {
      ASSERT_EQ(::chown(folder.c_str(), user->uid, user->gid), 0);
    }
    const std::string out = folder + "/report.txt";
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(out.c_str(), 0666), 0);
    } else {
      dir.Write(out.substr(dir.Root().string().size() + 1), "theirs\n");
    }
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    if (c.fileIsTheUsers) {
      ASSERT_EQ(::chown(out.c_str(), user->uid, user->gid), 0);
    }
    // The other user reads along: a reader on the pipe makes a write to it go through.
    const int reader = c.fifo ? ::open(out.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    {
      SafeFileWriter probe;
      EXPECT_EQ(probe.Open(out), c.written) << probe.Error();
      if (!c.written) {
        EXPECT_NE(probe.Error().find("another user"), std::string::npos) << probe.Error();
      }
    }
    ChildResult r = RunCli({"merge", "-q", "-o", out, source});
    EXPECT_EQ(r.exitCode, c.written ? 0 : 1) << r.err;
    if (!c.written) {
      EXPECT_NE(r.err.find(out + ": "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("another user"), std::string::npos) << r.err;
    }
    if (c.fifo) {
      char got[16];
      EXPECT_LE(::read(reader, got, sizeof got), 0);
      ::close(reader);
    } else {
      EXPECT_EQ(TempDir::Read(out), c.written ? "a@b\r\n" : "theirs\n");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.fileIsTheUsers ? user->uid : 0u);
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"report.txt"}));
  }
}

TEST(SharedFolderTest, BlockDeviceIsNeverWritten) {
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  // A loop device number no loop device uses: no disk is at risk even if it were opened.
  const std::string device = dir.Path("disk");
  if (::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0) {
    GTEST_SKIP() << "cannot make a device node here";
  }
  const std::string link = dir.Path("link.txt");
  std::filesystem::create_symlink(device, link);
  for (const std::string& out : {device, link}) {
    SCOPED_TRACE(out);
    SafeFileWriter probe;
    EXPECT_FALSE(probe.Open(out));
    EXPECT_NE(probe.Error().find("block device"), std::string::npos) << probe.Error();
    ChildResult r = RunCli({"merge", "-q", "-o", out, source});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(out + ": is a block device"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"disk", "link.txt", "list.txt"}));
  }
}

}  // namespace
}  // namespace tolvarix
