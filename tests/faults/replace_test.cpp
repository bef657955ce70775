// What a write keeps of the file it replaces (owner, mode, ACL, attributes, hard links),
// what it refuses to replace, and the temporary file it works in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/safe_file_writer.h"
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

TEST(ReplaceTest, CopyIntoTheExistingFileWithoutRoomLeavesItAsItWas) {
  TempDir dir;
  SmallFileSystem small(dir.Path("small"));
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  // 100 KB hard-linked (so it is rewritten in place) and 600 KB of new text: the temporary
  // file fits beside it, growing the old file by 500 KB more does not. The room is made
  // before the first byte is copied, so the old file stays whole.
  const std::string old(100'000, 'o');
  const std::string out = dir.Write("small/out.txt", old);
  std::filesystem::create_hard_link(out, dir.Path("small/other.txt"));
  SafeFileWriter writer;
  ASSERT_TRUE(writer.Open(out)) << writer.Error();
  ASSERT_TRUE(writer.Write(std::string(600'000, 'n'))) << writer.Error();
  EXPECT_FALSE(writer.Commit());
  EXPECT_TRUE(writer.Error().ends_with(std::strerror(ENOSPC))) << writer.Error();
  EXPECT_TRUE(TempDir::Read(out) == old);
  EXPECT_EQ(Stat(out).st_nlink, 2u);
  EXPECT_EQ(FolderNames(dir.Path("small")), (std::set<std::string>{"other.txt", "out.txt"}));
}

// Once the copy into the old file has begun, the old text is gone: a failure then keeps the
// temporary file, which holds the whole result, and names it. A file size limit set after
// the temporary file was written makes the copy fail part way.
TEST(ReplaceTest, CopyThatFailsPartWayKeepsTheCompleteResultAndNamesIt) {
  TempDir dir;
  const std::string out = dir.Write("out.txt", std::string(100'000, 'o'));
  std::filesystem::create_hard_link(out, dir.Path("other.txt"));
  const std::string text(600'000, 'n');
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SafeFileWriter writer;
    std::string error = "opened";
    if (writer.Open(out) && writer.Write(text)) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        300'000, 300'000
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      error = writer.Commit() ? "committed" : writer.Error();
    }
    [[maybe_unused]] ssize_t n = ::write(report[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string error;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
  ::close(report[0]);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string marker = "the complete result is in ";
  size_t at = error.find(marker);
  ASSERT_NE(at, std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  const std::string kept = error.substr(at + marker.size());
  EXPECT_TRUE(kept.starts_with(dir.Path(".out.txt.saved-"))) << kept;
  EXPECT_TRUE(TempDir::Read(kept) == text);
  EXPECT_EQ(Stat(kept).st_mode & 07777, 0600u);
  EXPECT_TRUE(Temporaries(dir.Root()).empty());
}

// Two programs copying into one hard-linked file would splice their lines together: the
// copy holds a lock on the old file, and the second writer waits for the first.
TEST(ReplaceTest, SecondCopyIntoAHardLinkedFileWaitsForTheFirst) {
  TempDir dir;
  std::string source = dir.Write("list.txt", "a@b\nc@d\n");
  const std::string out = dir.Write("out.txt", "first writer\r\n");
  std::filesystem::create_hard_link(out, dir.Path("other.txt"));
  // The first writer, in the middle of its copy, as far as the lock tells.
  const int first = ::open(out.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(first, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(first, F_OFD_SETLK, &lock), 0);
  ChildResult second;
  std::atomic<bool> done = false;
  std::thread run([&] {
    second = RunCli({"merge", "-q", "-o", out, source});
    done = true;
  });
  // A second's time to write two addresses, which it cannot copy in yet.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(done) << "the second writer did not wait for the lock";
  EXPECT_EQ(TempDir::Read(out), "first writer\r\n");
  ::close(first);
  run.join();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(TempDir::Read(out), "a@b\r\nc@d\r\n");
  EXPECT_EQ(Stat(out).st_nlink, 2u);
  EXPECT_EQ(FolderNames(dir.Root()), (std::set<std::string>{"list.txt", "other.txt", "out.txt"}));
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
  // A writer in another PID namespace: its process id means nothing here, the lock it
  // holds on its temporary file tells that it still runs.
  const std::string locked = ".out.txt.tmp-" + dead + "-89abcdef";
  const int holder = ::open(dir.Write(locked, "x").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
  // And a real writer's temporary file under such a name.
  SafeFileWriter live;
  ASSERT_TRUE(live.Open(dir.Path("live.txt")));
  const std::string alsoLocked = ".out.txt.tmp-" + dead + "-fedcba98";
  for (const std::string& name : Temporaries(dir.Root())) {
    if (name.starts_with(".live.txt.tmp-")) {
      std::filesystem::rename(dir.Path(name), dir.Path(alsoLocked));
    }
  }
  ChildResult r = RunCli({"merge", "-q", "-o", dir.Path("out.txt"), source});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> expected = kept;
  expected.insert(locked);
  expected.insert(alsoLocked);
  EXPECT_EQ(FolderNames(dir.Root()), expected);
  ::close(holder);
  std::filesystem::remove(dir.Path(locked));
  std::filesystem::remove(dir.Path(alsoLocked));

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
