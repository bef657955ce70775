#include "common/safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/path_helpers.h"
#include "common/platform/files.h"
#include "common/platform/safe_folder_posix.h"
#include "common/platform/temporaries.h"

namespace tolvarix {

namespace {

// Room for the temporary name's suffix within the 255-byte limit of a name.
constexpr size_t kNameKept = 200;

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Makes room in the file `fd` for `size` bytes without changing what it holds, so that a
// copy into it cannot run out of room half way: 0 or an errno. Where the file system cannot
// reserve, its free space is compared with what the file grows by.
int ReserveRoom(int fd, off_t size) {
  if (size == 0) return 0;
  int err;
  do {
    err = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : errno;
  } while (err == EINTR);
  if (err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) return err;
  struct stat st {};
  struct statvfs fs {};
  if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &fs) != 0) return 0;  // cannot tell
  const uint64_t room =
      static_cast<uint64_t>(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
  const uint64_t growth = size > st.st_size ? static_cast<uint64_t>(size - st.st_size) : 0;
  return growth > room ? ENOSPC : 0;
}

// Takes the exclusive lock on the whole file `fd`, held until it is closed: two programs
// copying into one file take their turns instead of splicing their lines. Waits a minute at
// most, so that a program keeping the file locked for good (an editor) fails the write
// instead of hanging it: 0 or an errno.
int LockWholeFile(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (auto pause = std::chrono::milliseconds(5);;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    // No such locks here (an old kernel, some network file systems): copy unlocked.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return 0;
    if (errno != EAGAIN && errno != EACCES) return errno;
    if (std::chrono::steady_clock::now() >= until) return EAGAIN;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

// ".NAME.tmp-": how every temporary file name for the target NAME begins. The rest is
// the writer's process id, "-" and eight hex digits.
std::string TemporaryPrefix(const std::string& name) {
  return "." + name.substr(0, kNameKept) + ".tmp-";
}

bool ReadAttribute(int fd, const char* name, std::vector<char>& value) {
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    size = ::fgetxattr(fd, name, value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Copies the ACL and the other extended attributes; false when one cannot be given.
bool CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<size_t>(size));
      break;
    }
    if (errno != ERANGE) return false;
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    // File capabilities are a privilege like the setuid bit, which is not carried over.
    if (std::strcmp(name, "security.capability") == 0) continue;
    if (!ReadAttribute(from, name, value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

bool GiveOwner(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

mode_t CurrentUmask() {
  // Read, not set: umask() would change it for a moment under the other threads.
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// The mode a file created with 0666 in `folder` gets: from the folder's default ACL where
// it has one (the temporary file was created with that ACL already), from the umask
// otherwise. The ACL's binary form is a 4-byte version, then 8-byte entries of a 16-bit tag,
// 16-bit permissions and a 32-bit id, little-endian.
mode_t NewFileMode(int folder) {
  std::vector<char> acl;
  if (ReadAttribute(folder, "system.posix_acl_default", acl) && acl.size() >= 4 &&
      (acl.size() - 4) % 8 == 0) {
    unsigned owner = 0, group = 0, other = 0, mask = 0;
    bool hasMask = false;
    for (size_t at = 4; at < acl.size(); at += 8) {
      auto byte = [&](size_t i) { return static_cast<unsigned char>(acl[at + i]); };
      unsigned tag = byte(0) | byte(1) << 8;
      unsigned perm = (byte(2) | byte(3) << 8) & 7;
      if (tag == 0x01) owner = perm;
      if (tag == 0x04) group = perm;
      if (tag == 0x10) mask = perm, hasMask = true;
      if (tag == 0x20) other = perm;
    }
    return static_cast<mode_t>((owner << 6 | (hasMask ? mask : group) << 3 | other) & 0666);
  }
  return 0666 & ~CurrentUmask();
}

// Writes all `n` bytes at `at`; 0 or an errno. A direct write the file refuses for its
// alignment (EINVAL) hands the rest to `leaveDirect`, which turns the descriptor back to the
// page cache, and goes on there.
template <typename LeaveDirect>
int PutAt(int fd, const char* p, size_t n, std::uint64_t at, bool& direct,
          const LeaveDirect& leaveDirect) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EINVAL && direct) {
      if (!leaveDirect()) return EINVAL;
      continue;
    }
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    p += put;
    n -= static_cast<size_t>(put);
    at += static_cast<std::uint64_t>(put);
  }
  return 0;
}

// Copies `size` bytes of `from` over the start of `to` and cuts `to` there; 0 or an errno.
int CopyBytes(int from, int to, off_t size) {
  std::vector<char> buffer(size_t{1} << 20);
  for (off_t at = 0; at < size;) {
    size_t want =
        static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(buffer.size())));
    ssize_t got = ::pread(from, buffer.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return ENOSPC;
      done += put;
    }
    at += got;
  }
  if (::ftruncate(to, size) != 0) return errno;
  if (::fdatasync(to) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace

// The writer as Linux makes it: descriptors opened relative to the target's folder.
class SafeFileWriter::Impl {
 public:
  explicit Impl(TemporaryFiles* temporaries) : temporaries_(temporaries) {}
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool Open(const std::string& path);
  bool OpenStandardOutput();
  bool Write(std::string_view bytes);
  void StartWriteback();
  bool Sync();
  bool Commit();
  bool Truncate(std::uint64_t size);
  const std::string& Error() const { return error_; }

 private:
  void Abort();
  bool Fail(std::string_view what, int err);
  // Writes a copy of the open descriptor `fd` where it stands.
  bool OpenDescriptor(int fd, std::string_view what = "cannot write to it");
  // Writes the opened device, pipe or FIFO `fd` (taken over) as it is.
  bool WriteThrough(int fd);
  // Opens the folder `path` from `at` as the new folder_, links followed only where the
  // kernel would follow them in a shared folder.
  bool EnterFolder(int at, const std::string& path, int& hops, std::string_view what);
  bool Resolve(const std::string& path);
  // Where following the target's links ended: failed, done (a new file, or a descriptor
  // opened as it is), or at an entry that exists and is no link.
  enum class Reached { kFailed, kDone, kEntry };
  Reached Failed(std::string_view what, int err);
  Reached FollowLinks(int& hops, struct stat& st, struct stat& folderSt);
  // A link to one of the program's own descriptors, or to another process's pipe or
  // device in /proc, is written where it leads; kEntry for any other link.
  Reached OpenLinkedDescriptor(const std::string& target);
  // Opens the entry `st` that exists (not a link) for writing, or refuses it.
  bool OpenExisting(const struct stat& st, const struct stat& folderSt);
  bool CreateTemporary();
  bool Replace(unsigned mode);
  bool CopyIntoExisting();
  void CloseAll();
  // Large files bypass the page cache: see Write.
  bool EnterDirect(std::string_view& bytes);
  bool LeaveDirect();
  bool Stage(std::string_view bytes);
  bool WriteStaged(size_t n);
  // Puts the staged bytes in the file, so that it holds everything written.
  bool Settle();

  TemporaryFiles* temporaries_;
  int fd_ = -1;          // the temporary file, or the device written in place
  int folder_ = -1;      // the folder the target's name is resolved in
  int existing_ = -1;    // the existing target, opened for writing
  bool device_ = false;  // descriptors, devices, pipes and FIFOs: written directly, never replaced
  bool failed_ = false;
  std::string folderPath_;  // the folder as a path, for messages and the signal clean-up
  std::string name_;        // the target's name in that folder
  std::string tempName_;    // the temporary file's name in that folder
  std::string temp_;        // its path, while it is listed for the signal clean-up
  std::string error_;
  // Bytes written to the temporary file, and where the writeback not yet asked for starts.
  std::uint64_t written_ = 0;
  std::uint64_t writebackFrom_ = 0;
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
  // Direct writes: from this size on, bytes are staged in an aligned buffer and written
  // around the page cache in whole blocks of kDirectAlign; the file holds the first
  // stagedFrom_ bytes, the stage the next staged_.
  static constexpr std::uint64_t kDirectFrom = std::uint64_t{8} << 20;
  static constexpr size_t kDirectAlign = 4096;
  static constexpr size_t kStageBytes = size_t{4} << 20;
  bool direct_ = false;
  bool directTried_ = false;
  std::unique_ptr<char[]> stageMemory_;
  char* stage_ = nullptr;
  size_t staged_ = 0;
  std::uint64_t stagedFrom_ = 0;
};

SafeFileWriter::Impl::~Impl() { Abort(); }

bool SafeFileWriter::Impl::Fail(std::string_view what, int err) {
  if (!failed_) {
    error_ = std::string(what);
    if (err != 0) error_ += std::string(": ") + std::strerror(err);
  }
  failed_ = true;
  Abort();
  return false;
}

void SafeFileWriter::Impl::CloseAll() {
  CloseFd(fd_);
  CloseFd(existing_);
  CloseFd(folder_);
}

void SafeFileWriter::Impl::Abort() {
  CloseFd(fd_);
  if (!tempName_.empty()) {
    ::unlinkat(folder_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  if (!temp_.empty()) {
    if (temporaries_) temporaries_->Remove(temp_);
    temp_.clear();
  }
  CloseAll();
}

bool SafeFileWriter::Impl::Open(const std::string& path) {
  Abort();
  failed_ = false;
  error_.clear();
  device_ = false;
  if (path.empty()) return Fail("empty path", 0);
  // What the shell opened for us (-o /dev/stdout >> log, a process substitution) is written
  // where it stands: replacing the file behind it would lose what it held.
  if (const int own = OwnDescriptorOf(path); own >= 0) return OpenDescriptor(own);
  if (!Resolve(path)) return false;
  return device_ || CreateTemporary();
}

bool SafeFileWriter::Impl::OpenStandardOutput() {
  Abort();
  failed_ = false;
  error_.clear();
  return OpenDescriptor(STDOUT_FILENO, "cannot write to standard output");
}

bool SafeFileWriter::Impl::OpenDescriptor(int fd, std::string_view what) {
  folderPath_.clear();
  name_ = "-";
  device_ = false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(what, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Fail(what, errno);
  if ((flags & O_ACCMODE) == O_RDONLY) return Fail(what, EBADF);
  if (S_ISDIR(st.st_mode)) return Fail("is a folder", EISDIR);
  if (S_ISBLK(st.st_mode)) return Fail("is a block device, which is never written to", 0);
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Fail(what, errno);
  fd_ = copy;
  device_ = true;
  return true;
}

bool SafeFileWriter::Impl::WriteThrough(int fd) {
  // A character device, a pipe or a FIFO cannot be replaced by a rename; it is written as
  // it is, with no temporary file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  device_ = true;
  return true;
}

bool SafeFileWriter::Impl::EnterFolder(int at, const std::string& path, int& hops,
                                       std::string_view what) {
  std::string refused;
  const int fd = OpenFolderSafely(at, at == AT_FDCWD ? "" : folderPath_, path, hops, refused);
  if (fd < 0) {
    if (refused.empty()) return Fail(what, errno);
    return Fail("the link " + refused +
                    " is not followed: it belongs to another user and lies in a shared sticky "
                    "folder",
                0);
  }
  CloseFd(folder_);
  folder_ = fd;
  return true;
}

// Finds what the path names, following links only as the kernel would for a write in a
// shared folder, in every component, and keeps the folder open so that it cannot be
// swapped before the rename.
bool SafeFileWriter::Impl::Resolve(const std::string& path) {
  std::tie(folderPath_, name_) = SplitFolder(path);
  if (name_.empty()) return Fail("is a folder", EISDIR);
  int hops = 0;
  if (!EnterFolder(AT_FDCWD, folderPath_, hops, "cannot open the folder")) return false;
  struct stat st {};
  struct stat folderSt {};
  switch (FollowLinks(hops, st, folderSt)) {
    case Reached::kFailed:
      return false;
    case Reached::kDone:
      return true;
    case Reached::kEntry:
      break;
  }
  return OpenExisting(st, folderSt);
}

SafeFileWriter::Impl::Reached SafeFileWriter::Impl::Failed(std::string_view what, int err) {
  Fail(what, err);
  return Reached::kFailed;
}

SafeFileWriter::Impl::Reached SafeFileWriter::Impl::FollowLinks(int& hops, struct stat& st,
                                                                struct stat& folderSt) {
  for (;;) {
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A new file; for a dangling link, the file it names, as a shell redirect makes it.
      if (errno == ENOENT) return Reached::kDone;
      return Failed("cannot open", errno);
    }
    if (::fstat(folder_, &folderSt) != 0) return Failed("cannot open", errno);
    if (!S_ISLNK(st.st_mode)) return Reached::kEntry;
    if (++hops > kMaxLinkHops) return Failed("cannot open", ELOOP);
    if (!OwnerIsTrusted(folderSt, st)) {
      return Failed(
          "the link is not followed: it belongs to another user and lies in a shared sticky "
          "folder",
          0);
    }
    std::string target;
    if (!ReadLinkAt(folder_, name_, target)) return Failed("cannot open", errno);
    if (const Reached end = OpenLinkedDescriptor(target); end != Reached::kEntry) return end;
    auto [subFolder, subName] = SplitFolder(target);
    if (!subFolder.empty() && !EnterFolder(folder_, subFolder, hops, "cannot open")) {
      return Reached::kFailed;
    }
    folderPath_ = subFolder.starts_with('/') ? subFolder : folderPath_ + subFolder;
    name_ = subName.empty() ? "." : subName;
  }
}

SafeFileWriter::Impl::Reached SafeFileWriter::Impl::OpenLinkedDescriptor(
    const std::string& target) {
  if (target.starts_with('/')) {
    const int own = OwnDescriptorOf(target);
    if (own < 0) return Reached::kEntry;
    return OpenDescriptor(own) ? Reached::kDone : Reached::kFailed;
  }
  if (!IsProcFolder(folder_)) return Reached::kEntry;
  // Another process's descriptor: a pipe's link names no path, only the link leads there.
  const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat opened {};
  if (fd >= 0 && ::fstat(fd, &opened) == 0 &&
      (S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
    return WriteThrough(fd) ? Reached::kDone : Reached::kFailed;
  }
  if (fd >= 0) ::close(fd);
  return Reached::kEntry;
}

bool SafeFileWriter::Impl::OpenExisting(const struct stat& st, const struct stat& folderSt) {
  if (S_ISDIR(st.st_mode)) return Fail("is a folder", EISDIR);
  if (S_ISBLK(st.st_mode)) return Fail("is a block device, which is never written to", 0);
  if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && !OwnerIsTrusted(folderSt, st)) {
    return Fail(std::string(S_ISFIFO(st.st_mode) ? "the named pipe" : "the file") +
                    " is not written: it belongs to another user and lies in a shared sticky "
                    "folder",
                0);
  }
  // Opened as a shell redirect opens it, so a file the user may not write (read-only, an
  // ACL) fails here with its reason and stays as it is. O_NONBLOCK: a FIFO without a
  // reader fails instead of waiting.
  int fd =
      ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Fail("cannot open", errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    ::close(fd);
    return Fail("cannot open: the file changed while it was opened", 0);
  }
  if (S_ISREG(opened.st_mode)) {
    existing_ = fd;
    return true;
  }
  return WriteThrough(fd);
}

bool SafeFileWriter::Impl::CreateTemporary() {
  // A writer killed outright left its temporary file; the next write to the target removes it.
  const std::string prefix = TemporaryPrefix(name_);
  if (temporaries_) {
    temporaries_->Stale().RemoveFrom(folder_, prefix);
  } else {
    StaleTemporaries().RemoveFrom(folder_, prefix);
  }
  const std::string pid = std::to_string(::getpid());
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    std::string candidate = prefix + pid + "-" + suffix;
    // Private until Commit: no other user can open it while the addresses go in.
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    const std::string path = folderPath_ + candidate;
    const auto create = [&] { return ::openat(folder_, candidate.c_str(), kFlags, 0600); };
    int fd = temporaries_ ? temporaries_->CreateListed(path, create) : create();
    if (fd >= 0) {
      platform::LockTemporary(fd);
      fd_ = fd;
      written_ = 0;
      writebackFrom_ = 0;
      direct_ = false;
      directTried_ = false;
      staged_ = 0;
      tempName_ = candidate;
      temp_ = path;
      return true;
    }
    if (errno != EEXIST) return Fail("cannot create", errno);
  }
  return Fail("cannot create", EEXIST);
}

bool SafeFileWriter::Impl::Write(std::string_view bytes) {
  if (failed_ || fd_ < 0) return false;
  if (device_) {
    // A write of no bytes sets no errno: that is a full device.
    errno = 0;
    if (!platform::WriteAll(fd_, bytes)) return Fail("write failed", errno != 0 ? errno : ENOSPC);
    return true;
  }
  // The copy into the page cache is the slow part of a large write on a machine whose
  // free memory the host takes back: every page it takes is fresh. Past a few megabytes
  // the bytes go to the disk directly from one reused buffer instead.
  if (!directTried_ && written_ + bytes.size() >= kDirectFrom && !EnterDirect(bytes)) {
    return false;
  }
  if (direct_) return Stage(bytes);
  auto leave = [this] { return LeaveDirect(); };
  if (int err = PutAt(fd_, bytes.data(), bytes.size(), written_, direct_, leave); err != 0) {
    return Fail("write failed", err);
  }
  written_ += bytes.size();
  // Start the disk on what is written so far, so that the sync in Commit waits only for
  // the last few megabytes.
  if (written_ - writebackFrom_ >= kWritebackStep) StartWriteback();
  return true;
}

bool SafeFileWriter::Impl::EnterDirect(std::string_view& bytes) {
  // Direct writes start at a block boundary: the bytes up to it still go the usual way.
  const std::uint64_t boundary = (written_ + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
  const size_t head = static_cast<size_t>(boundary - written_);
  if (head > bytes.size()) return true;  // tried again with the next bytes
  directTried_ = true;
  bool no = false;
  auto never = [] { return false; };
  if (int err = PutAt(fd_, bytes.data(), head, written_, no, never); err != 0) {
    return Fail("write failed", err);
  }
  written_ += head;
  bytes.remove_prefix(head);
  // A file system without direct writes keeps the page cache.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0) return true;
  direct_ = true;
  stagedFrom_ = written_;
  staged_ = 0;
  return true;
}

bool SafeFileWriter::Impl::LeaveDirect() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) return false;
  direct_ = false;
  return true;
}

bool SafeFileWriter::Impl::Stage(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!stage_) {
      stageMemory_ = std::make_unique_for_overwrite<char[]>(kStageBytes + kDirectAlign);
      const auto at = reinterpret_cast<std::uintptr_t>(stageMemory_.get());
      stage_ = stageMemory_.get() + (kDirectAlign - at % kDirectAlign) % kDirectAlign;
    }
    const size_t n = std::min(bytes.size(), kStageBytes - staged_);
    std::memcpy(stage_ + staged_, bytes.data(), n);
    staged_ += n;
    written_ += n;
    bytes.remove_prefix(n);
    if (staged_ == kStageBytes && !WriteStaged(kStageBytes)) return false;
  }
  return true;
}

// Writes the first `n` staged bytes and keeps the rest at the stage's start.
bool SafeFileWriter::Impl::WriteStaged(size_t n) {
  auto leave = [this] { return LeaveDirect(); };
  if (int err = PutAt(fd_, stage_, n, stagedFrom_, direct_, leave); err != 0) {
    return Fail("write failed", err);
  }
  stagedFrom_ += n;
  staged_ -= n;
  if (staged_ > 0) std::memmove(stage_, stage_ + n, staged_);
  return true;
}

bool SafeFileWriter::Impl::Settle() {
  // The whole blocks directly; a last part block through the page cache, and so is
  // whatever follows it. The descriptor leaves direct writes in any case: the copy into an
  // existing file reads it into a buffer of no particular alignment.
  const size_t whole = staged_ / kDirectAlign * kDirectAlign;
  if (whole > 0 && !WriteStaged(whole)) return false;
  if (direct_ && !LeaveDirect()) return Fail("write failed", errno);
  if (staged_ > 0 && !WriteStaged(staged_)) return false;
  stage_ = nullptr;
  stageMemory_.reset();
  return true;
}

void SafeFileWriter::Impl::StartWriteback() {
  // Only a hint: Commit's fdatasync reports any failure, a staged write's among them.
  if (failed_ || fd_ < 0 || device_ || !Settle() || written_ == writebackFrom_) return;
  ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                    static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
  writebackFrom_ = written_;
}

bool SafeFileWriter::Impl::Sync() {
  if (failed_ || fd_ < 0) return false;
  if (device_) return true;
  if (!Settle()) return false;
  if (::fdatasync(fd_) != 0 && errno != EINVAL) return Fail("write failed", errno);
  return true;
}

bool SafeFileWriter::Impl::Truncate(std::uint64_t size) {
  if (failed_ || fd_ < 0 || device_ || size > written_) return false;
  if (direct_ && size >= stagedFrom_) {
    // Still staged: the file holds none of it yet.
    staged_ = static_cast<size_t>(size - stagedFrom_);
    written_ = size;
    return true;
  }
  // Cut inside what the file holds: the rest goes through the page cache from there.
  staged_ = 0;
  if (direct_ && !LeaveDirect()) return Fail("write failed", errno);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail("write failed", errno);
  stagedFrom_ = size;
  written_ = size;
  writebackFrom_ = std::min(writebackFrom_, size);
  return true;
}

bool SafeFileWriter::Impl::Commit() {
  if (failed_ || fd_ < 0) return false;
  if (device_) {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Fail("write failed", errno);
    CloseAll();
    return true;
  }
  if (!Settle()) return false;
  if (::fdatasync(fd_) != 0 && errno != EINVAL) return Fail("write failed", errno);
  if (existing_ >= 0) {
    struct stat old {};
    if (::fstat(existing_, &old) != 0) return Fail("cannot open", errno);
    // A rename would split hard links or hand the file to another owner: copy instead.
    if (old.st_nlink > 1 || !GiveOwner(fd_, old) || !CopyExtendedAttributes(existing_, fd_)) {
      return CopyIntoExisting();
    }
    return Replace(old.st_mode & 0777);
  }
  return Replace(NewFileMode(folder_));
}

bool SafeFileWriter::Impl::Replace(unsigned mode) {
  if (::fchmod(fd_, mode) != 0) return Fail("cannot set permissions", errno);
  // Renamed while still open: its lock tells every clean-up until then that it is in use.
  if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) {
    return Fail("cannot replace", errno);
  }
  tempName_.clear();
  if (temporaries_) temporaries_->Remove(temp_);
  temp_.clear();
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return Fail("write failed", errno);
  // The new name must survive a power cut as well as the bytes it names.
  if (::fsync(folder_) != 0 && errno != EINVAL && errno != EBADF && errno != EROFS) {
    return Fail("written, but the folder could not be synced", errno);
  }
  CloseAll();
  return true;
}

bool SafeFileWriter::Impl::CopyIntoExisting() {
  // Locked for the whole copy: a second writer of the same file waits for its turn.
  if (int err = LockWholeFile(existing_); err != 0) {
    return Fail("another program keeps the existing file locked", err);
  }
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) return Fail("write failed", errno);
  // Room first: a disk that is too full fails here, while the old file is still whole.
  if (int err = ReserveRoom(existing_, size); err != 0) {
    return Fail("cannot make room in the existing file", err);
  }
  // Once the first byte is copied the temporary file alone holds the result: from then on
  // it goes by a name that no clean-up removes, not even the one after a signal.
  std::string kept = tempName_;
  kept.replace(kept.rfind(".tmp-"), 5, ".saved-");
  const std::string keptPath = folderPath_ + kept;
  const bool renamed =
      temporaries_
          ? temporaries_->Keep(
                temp_,
                [&] { return ::renameat(folder_, tempName_.c_str(), folder_, kept.c_str()) == 0; },
                keptPath, folderPath_ + name_)
          : ::renameat(folder_, tempName_.c_str(), folder_, kept.c_str()) == 0;
  if (!renamed) return Fail("cannot rename the temporary file", errno);
  tempName_.clear();
  temp_.clear();
  struct stat old {};
  if (::fstat(existing_, &old) == 0 && (old.st_mode & 07000) != 0) {
    // Setuid, setgid and sticky bits never stay on a file this program rewrote.
    ::fchmod(existing_, old.st_mode & 0777);
  }
  int err = CopyBytes(fd_, existing_, size);
  // Closing lets go of the lock.
  if (err == 0 && ::close(existing_) != 0) err = errno;
  existing_ = -1;
  if (err == 0) {
    if (temporaries_) {
      temporaries_->Unkeep(keptPath, folder_, kept);
    } else {
      ::unlinkat(folder_, kept.c_str(), 0);
    }
    CloseAll();
    return true;
  }
  // The old file is damaged now: say where the whole result is.
  if (temporaries_) temporaries_->Unkeep(keptPath);
  return Fail(std::string("cannot write into the existing file: ") + std::strerror(err) +
                  "; the complete result is in " + keptPath,
              0);
}

SafeFileWriter::SafeFileWriter(TemporaryFiles* temporaries)
    : impl_(std::make_unique<Impl>(temporaries)) {}
SafeFileWriter::~SafeFileWriter() = default;
bool SafeFileWriter::Open(const std::string& path) { return impl_->Open(path); }
bool SafeFileWriter::OpenStandardOutput() { return impl_->OpenStandardOutput(); }
bool SafeFileWriter::Write(std::string_view bytes) { return impl_->Write(bytes); }
void SafeFileWriter::StartWriteback() { impl_->StartWriteback(); }
bool SafeFileWriter::Sync() { return impl_->Sync(); }
bool SafeFileWriter::Commit() { return impl_->Commit(); }
bool SafeFileWriter::Truncate(std::uint64_t size) { return impl_->Truncate(size); }
const std::string& SafeFileWriter::Error() const { return impl_->Error(); }

}  // namespace tolvarix
