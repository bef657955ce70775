// An output path that another user prepared: a link planted in a shared folder, a block
// device. The write follows a link only where the kernel would follow it for a write.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "common/file_helpers.h"
#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::FolderNames;
using testing::RunCli;
using testing::TempDir;

TEST(SharedFolderTest, PlantedLinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root to create a second user";
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  std::filesystem::create_directory(dir.Path("private"));
  const std::string secret = dir.Path("private/secret.conf");

  struct Case {
    const char* what;
    mode_t folderMode;
    bool folderIsTheUsers;
    bool linkIsTheUsers;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a sticky shared folder", 01777, false, true, false},
      {"our own link in a sticky shared folder", 01777, false, false, true},
      {"the folder owner's link", 01777, true, true, true},
      {"a shared folder without the sticky bit", 0777, false, true, true},
      {"a sticky folder not everyone may write to", 01770, false, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dangling ? ", dangling" : ""));
      const std::string folder = dir.Path("shared" + std::to_string(n++));
      std::filesystem::create_directory(folder);
      ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
      if (c.folderIsTheUsers) {
        ASSERT_EQ(::chown(folder.c_str(), user->uid, user->gid), 0);
      }
      std::filesystem::remove(secret);
      if (!dangling) {
        dir.Write("private/secret.conf", "root only\n");
        ::chmod(secret.c_str(), 0600);
      }
      const std::string link = folder + "/report.txt";
      std::filesystem::create_symlink(secret, link);
      if (c.linkIsTheUsers) {
        ASSERT_EQ(::lchown(link.c_str(), user->uid, user->gid), 0);
      }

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
