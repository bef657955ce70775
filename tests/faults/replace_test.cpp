// What a write keeps of the file it replaces (owner, mode, ACL, attributes, hard links),
// what it refuses to replace, and the temporary file it works in.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

#include "common/file_helpers.h"
#include "fault_fixture.h"

namespace tolvarix {
namespace {

using testing::ChildLimits;
using testing::ChildResult;
using testing::FolderNames;
using testing::RunCli;
using testing::TempDir;

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::string Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string() : value.substr(0, static_cast<size_t>(n));
}

bool HaveSetfacl() { return std::system("command -v setfacl >/dev/null 2>&1") == 0; }

bool Setfacl(const std::string& args, const std::string& path) {
  return std::system(("setfacl " + args + " '" + path + "'").c_str()) == 0;
}

std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : FolderNames(folder)) {
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReplaceTest, TemporaryFileIsPrivateUntilTheFinalModeIsGivenAtCommit) {
  TempDir dir;
  for (mode_t mask : {mode_t{0}, mode_t{027}}) {
    ScopedUmask umask(mask);
    for (bool existed : {true, false}) {
      SCOPED_TRACE(std::to_string(mask) + (existed ? " existing" : " new"));
      const std::string out = dir.Path("out.txt");
      std::filesystem::remove(out);
      if (existed) {
        dir.Write("out.txt", "old\r\n");
        ::chmod(out.c_str(), 0666);
      }
      SafeFileWriter writer;
      ASSERT_TRUE(writer.Open(out)) << writer.Error();
      ASSERT_TRUE(writer.Write("a@b\r\n"));
      std::vector<std::string> temps = Temporaries(dir.Root());
      ASSERT_EQ(temps.size(), 1u);
      EXPECT_TRUE(temps[0].starts_with(".out.txt.tmp-" + std::to_string(::getpid()) + "-"))
          << temps[0];
      EXPECT_EQ(Stat(dir.Path(temps[0])).st_mode & 07777, 0600u);
      ASSERT_TRUE(writer.Commit()) << writer.Error();
      EXPECT_EQ(Stat(out).st_mode & 07777, existed ? 0666u : (0666u & ~mask));
      EXPECT_EQ(TempDir::Read(out), "a@b\r\n");
      EXPECT_TRUE(Temporaries(dir.Root()).empty());
    }
  }
}

TEST(ReplaceTest, ReplacedFileKeepsOwnerModeAclAndAttributesButNoSetuid) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root to give a file to a second user";
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  const std::string out = dir.Write("out.txt", "old\r\n");
  ASSERT_EQ(::chown(out.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(::chmod(out.c_str(), 06640), 0);
  if (::setxattr(out.c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no extended attributes on this file system";
  }
  const bool acl = HaveSetfacl() && Setfacl("-m u:nobody:r", out);
  const struct stat before = Stat(out);
  const std::string aclBefore = Attribute(out, "system.posix_acl_access");

  ChildResult r = RunCli({"merge", "-q", "-o", out, source});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const struct stat after = Stat(out);
  EXPECT_EQ(TempDir::Read(out), "a@b\r\n");
  EXPECT_EQ(after.st_uid, user->uid);
  EXPECT_EQ(after.st_gid, user->gid);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 0777);  // the ACL mask is not widened
  EXPECT_EQ(Attribute(out, "user.note"), "kept");
  if (acl) {
    EXPECT_FALSE(aclBefore.empty());
    EXPECT_EQ(Attribute(out, "system.posix_acl_access"), aclBefore);
  }
  EXPECT_TRUE(Temporaries(dir.Root()).empty());
}

TEST(ReplaceTest, NewFileInAFolderWithADefaultAclGetsWhatACreatedFileGets) {
  if (!HaveSetfacl()) GTEST_SKIP() << "setfacl is not installed";
  TempDir dir;
  const std::string folder = dir.Path("acl");
  std::filesystem::create_directory(folder);
  if (!Setfacl("-d -m u::rw,u:nobody:rw,g::r,m::rw,o::-", folder)) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  const std::string made = folder + "/made.txt";
  ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
  const std::string out = folder + "/out.txt";
  ASSERT_TRUE(WriteFileSafely(out, "a@b\r\n"));
  EXPECT_EQ(Stat(out).st_mode & 07777, Stat(made).st_mode & 07777);
  EXPECT_EQ(Attribute(out, "system.posix_acl_access"), Attribute(made, "system.posix_acl_access"));
}

TEST(ReplaceTest, HardLinkedFileIsRewrittenInPlace) {
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\nc@d\n");
  const std::string out = dir.Write("out.txt", std::string(10000, 'o'));
  const std::string other = dir.Path("other.txt");
  std::filesystem::create_hard_link(out, other);
  const ino_t inode = Stat(out).st_ino;
  ChildResult r = RunCli({"merge", "-q", "-o", out, source});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Stat(out).st_ino, inode);
  EXPECT_EQ(Stat(out).st_nlink, 2u);
  EXPECT_EQ(TempDir::Read(out), "a@b\r\nc@d\r\n");
  EXPECT_EQ(TempDir::Read(other), "a@b\r\nc@d\r\n");
  EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"list.txt", "other.txt", "out.txt"}));
}

TEST(ReplaceTest, OutputTheUserMayNotWriteStaysAsARedirectWouldLeaveIt) {
  std::optional<testing::PlainUser> user = testing::TestUser();
  if (!user) GTEST_SKIP() << "needs root to run as a second user";
  TempDir dir;
  ::chmod(dir.Root().c_str(), 0777);
  std::string source = dir.Write("list.txt", "a@b\nc@d\n");
  ChildLimits asUser;
  asUser.user = user->Ids();

  // Read-only, the user's own file in a folder the user may write to.
  const std::string readOnly = dir.Write("ro.txt", "keep\r\n");
  ASSERT_EQ(::chown(readOnly.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const std::string denied = ": cannot open: " + std::string(std::strerror(EACCES));
  ChildResult r = RunCli({"merge", "-q", "-o", readOnly, source}, asUser);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(readOnly + denied), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::Read(readOnly), "keep\r\n");
  EXPECT_EQ(Stat(readOnly).st_mode & 07777, 0444u);

  // Split pieces alike: the read-only first piece stays, the second is written.
  const std::string piece = dir.Write("part1.txt", "keep\r\n");
  ASSERT_EQ(::chown(piece.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(::chmod(piece.c_str(), 0444), 0);
  r = RunCli({"split", "-q", "--size", "1", "-o", dir.Path("part.txt"), source}, asUser);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(piece + denied), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::Read(piece), "keep\r\n");
  EXPECT_EQ(TempDir::Read(dir.Path("part2.txt")), "c@d\r\n");

  if (HaveSetfacl()) {
    // An ACL that lets the user read but not write, on a file everyone else may write.
    const std::string readable = dir.Write("acl.txt", "keep\r\n");
    ASSERT_EQ(::chmod(readable.c_str(), 0666), 0);
    ASSERT_TRUE(Setfacl("-m u:tolvarix-test:r", readable));
    r = RunCli({"merge", "-q", "-o", readable, source}, asUser);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(readable + denied), std::string::npos) << r.err;
    EXPECT_EQ(TempDir::Read(readable), "keep\r\n");

    // An ACL that lets the user write root's file: written in place, still root's.
    const std::string granted = dir.Write("granted.txt", "old\r\n");
    ASSERT_EQ(::chmod(granted.c_str(), 0644), 0);
    ASSERT_TRUE(Setfacl("-m u:tolvarix-test:rw", granted));
    const struct stat before = Stat(granted);
    const std::string aclBefore = Attribute(granted, "system.posix_acl_access");
    r = RunCli({"merge", "-q", "-o", granted, source}, asUser);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TempDir::Read(granted), "a@b\r\nc@d\r\n");
    const struct stat after = Stat(granted);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(Attribute(granted, "system.posix_acl_access"), aclBefore);
  }
  EXPECT_TRUE(Temporaries(dir.Root()).empty());
}

// A small file system of its own, so that a copy can run out of room.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& where) : where_(where) {
    std::filesystem::create_directory(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

TEST(ReplaceTest, FailedCopyIntoTheExistingFileNamesTheFileHoldingTheResult) {
  TempDir dir;
  SmallFileSystem small(dir.Path("small"));
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  // 100 KB hard-linked (so it is rewritten in place) and 600 KB of new text: the temporary
  // file fits beside it, growing the old file by 500 KB more does not.
  const std::string out = dir.Write("small/out.txt", std::string(100'000, 'o'));
  std::filesystem::create_hard_link(out, dir.Path("small/other.txt"));
  const std::string text(600'000, 'n');
  SafeFileWriter writer;
  ASSERT_TRUE(writer.Open(out)) << writer.Error();
  ASSERT_TRUE(writer.Write(text)) << writer.Error();
  EXPECT_FALSE(writer.Commit());
  const std::string& error = writer.Error();
  const std::string marker = "the complete result is in ";
  size_t at = error.find(marker);
  ASSERT_NE(at, std::string::npos) << error;
  const std::string kept = error.substr(at + marker.size());
  EXPECT_TRUE(kept.starts_with(dir.Path("small/"))) << kept;
  EXPECT_EQ(TempDir::Read(kept), text);
  EXPECT_EQ(Stat(kept).st_mode & 07777, 0600u);
}

TEST(ReplaceTest, WriteRemovesTheStaleTemporariesOfItsTarget) {
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\n");
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getpid());
  const std::string stale = ".out.txt.tmp-" + dead + "-0123abcd";
  const std::set<std::string> kept = {
      ".out.txt.tmp-" + alive + "-0123abcd",   // its writer still runs
      ".other.txt.tmp-" + dead + "-0123abcd",  // another target's
      ".out.txt.tmp-" + dead + "-0123abcdef",  // not a name the writer makes
      ".out.txt.saved-" + dead + "-0123abcd",  // a result kept after a failed copy
      "list.txt",
      "out.txt",
  };
  for (const std::string& name : kept) dir.Write(name, "x");
  dir.Write(stale, "x");
  ChildResult r = RunCli({"merge", "-q", "-o", dir.Path("out.txt"), source});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FolderNames(dir.Root()), kept);

  // One process writing several targets in a folder lists it once; the later target's
  // stale temporary goes as well.
  TemporaryFiles temporaries;
  const std::string otherStale = ".other.txt.tmp-" + dead + "-0123abcd";
  ASSERT_TRUE(WriteFileSafely(dir.Path("out.txt"), "x", nullptr, &temporaries));
  EXPECT_TRUE(std::filesystem::exists(dir.Path(otherStale)));
  ASSERT_TRUE(WriteFileSafely(dir.Path("other.txt"), "x", nullptr, &temporaries));
  EXPECT_FALSE(std::filesystem::exists(dir.Path(otherStale)));
}

}  // namespace
}  // namespace tolvarix
