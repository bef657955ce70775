#include "common/file_helpers.h"

#include "common/huge_pages.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace tolvarix {

namespace {

// The most memory one file's bytes could take: the machine's memory and swap, or less
// when the process is limited.
uint64_t MemoryForOneFile() {
  uint64_t limit = UINT64_MAX;
  struct sysinfo info {};
  if (::sysinfo(&info) == 0) {
    limit = (static_cast<uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
  }
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl {};
    if (::getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
      limit = std::min<uint64_t>(limit, rl.rlim_cur);
    }
  }
  return std::min<uint64_t>(limit, SIZE_MAX / 2);
}

std::string ReadableSize(uint64_t bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 6) {
    value /= 1000;
    ++unit;
  }
  char text[64];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

}  // namespace

std::string_view DescribeReadStatus(ReadStatus status) {
  switch (status) {
    case ReadStatus::kOk:
      return "read";
    case ReadStatus::kMissing:
      return "no such file";
    case ReadStatus::kFolder:
      return "is a folder";
    case ReadStatus::kNotRegular:
      return "not a regular file";
    case ReadStatus::kDenied:
      return "permission denied";
    case ReadStatus::kUnreadable:
      return "cannot be read";
    case ReadStatus::kTooLarge:
      return "too large to hold in memory";
  }
  return "cannot be read";
}

bool TooLargeSizes(const std::string& path, std::string& size, std::string& limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = ReadableSize(static_cast<uint64_t>(st.st_size));
  limit = ReadableSize(MemoryForOneFile());
  return true;
}

std::string DescribeReadFailure(const std::string& path, ReadStatus status) {
  std::string text(DescribeReadStatus(status));
  std::string size, limit;
  if (status == ReadStatus::kTooLarge && TooLargeSizes(path, size, limit)) {
    text += " (" + size + "; at most " + limit + " fit in memory)";
  }
  return text;
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::ptrdiff_t ReadInPieces(int fd, char* data, size_t size, std::uint64_t offset, size_t piece,
                            const ParallelTasks& parallel) {
  const size_t pieces = (size + piece - 1) / piece;
  std::vector<size_t> got(pieces, 0);
  std::vector<char> failed(pieces, 0);
  parallel(pieces, [&](size_t i) {
    const size_t begin = i * piece;
    const size_t length = std::min(piece, size - begin);
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd, data + begin + done, length - done,
                                static_cast<off_t>(offset + begin + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        failed[i] = 1;
        return;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    got[i] = done;
  });
  size_t used = 0;
  for (size_t i = 0; i < pieces; ++i) {
    if (failed[i]) return -1;
    used += got[i];
    if (got[i] < std::min(piece, size - i * piece)) break;
  }
  if (::lseek(fd, static_cast<off_t>(offset + used), SEEK_SET) < 0) return -1;
  return static_cast<std::ptrdiff_t>(used);
}

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Files smaller than this are read by one thread; larger ones in pieces of kReadPiece.
constexpr size_t kParallelReadFrom = size_t{16} << 20;
constexpr size_t kReadPiece = size_t{4} << 20;

// The line of the byte after `text`: its line ends (an LF, or a CR no LF follows) and one.
size_t LineAfter(const char* text, size_t n) {
  size_t ends = 0;
  for (size_t i = 0; i < n; ++i) {
    ends += static_cast<size_t>(text[i] == '\n') |
            static_cast<size_t>((text[i] == '\r') & (i + 1 == n || text[i + 1] != '\n'));
  }
  return ends + 1;
}

// Reads from `fd` until its end into a buffer of `capacity` bytes to start with, grown
// when more comes: a file that grows while it is read, or a pipe.
ReadStatus ReadUntilEnd(int fd, size_t capacity, ByteBuffer& out,
                        const ParallelTasks& parallel = {}, FailedRead* failed = nullptr) {
  try {
    capacity = std::max<size_t>(capacity, 1);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    AdviseHugePages(data.get(), capacity);
    size_t used = 0;
    if (parallel && capacity > kParallelReadFrom) {
      const std::ptrdiff_t got =
          ReadInPieces(fd, data.get(), capacity - 1, 0, kReadPiece, parallel);
      // A failed piece tells not where the file failed: read once more in order, which
      // fails there again (or not at all, when the fault has passed).
      if (got < 0 && ::lseek(fd, 0, SEEK_SET) != 0) return ReadStatus::kUnreadable;
      used = got < 0 ? 0 : static_cast<size_t>(got);
    }
    for (;;) {
      if (used == capacity) {
        size_t bigger = capacity * 2;
        auto grown = std::make_unique_for_overwrite<char[]>(bigger);
        std::memcpy(grown.get(), data.get(), used);
        data = std::move(grown);
        capacity = bigger;
      }
      ssize_t got = ::read(fd, data.get() + used, capacity - used);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (failed) *failed = {LineAfter(data.get(), used), errno};
        return ReadStatus::kUnreadable;
      }
      if (got == 0) break;
      used += static_cast<size_t>(got);
    }
    out.data = std::move(data);
    out.size = used;
  } catch (const std::bad_alloc&) {
    return ReadStatus::kTooLarge;
  }
  return ReadStatus::kOk;
}

constexpr size_t kPipeChunk = size_t{1} << 20;

// `fd` is a pipe opened without blocking. With no writer a read gives 0 at once: the pipe
// counts as empty (`writer` false). A writer that holds it open (also one still waiting in
// its own open, which the kernel already counts) makes the read fail with EAGAIN or give
// bytes, which go to `head`; the pipe is then made to block, to be read to its end while
// waiting for the writer as cat would.
ReadStatus StartPipe(int fd, std::string& head, bool& writer) {
  char first[4096];
  ssize_t got;
  do {
    got = ::read(fd, first, sizeof first);
  } while (got < 0 && errno == EINTR);
  head.clear();
  writer = got != 0;
  if (!writer) return ReadStatus::kOk;
  if (got < 0 && errno != EAGAIN) return ReadStatus::kUnreadable;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return ReadStatus::kUnreadable;
  if (got > 0) head.assign(first, static_cast<size_t>(got));
  return ReadStatus::kOk;
}

ReadStatus ReadPipe(int fd, ByteBuffer& out) {
  std::string head;
  bool writer = false;
  if (ReadStatus status = StartPipe(fd, head, writer); status != ReadStatus::kOk) return status;
  if (!writer) {
    out.data = std::make_unique_for_overwrite<char[]>(1);
    out.size = 0;
    return ReadStatus::kOk;
  }
  ByteBuffer rest;
  ReadStatus status = ReadUntilEnd(fd, kPipeChunk, rest);
  if (status != ReadStatus::kOk) return status;
  if (head.empty()) {
    out = std::move(rest);
    return ReadStatus::kOk;
  }
  try {
    out.data = std::make_unique_for_overwrite<char[]>(head.size() + rest.size + 1);
  } catch (const std::bad_alloc&) {
    return ReadStatus::kTooLarge;
  }
  std::memcpy(out.data.get(), head.data(), head.size());
  if (rest.size > 0) std::memcpy(out.data.get() + head.size(), rest.data.get(), rest.size);
  out.size = head.size() + rest.size;
  return ReadStatus::kOk;
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, ByteBuffer& out, ReadRules rules,
                         const ParallelTasks& parallel, FailedRead* failed) {
  if (rules.dashIsStandardInput && path == "-") return ReadWholeDescriptor(STDIN_FILENO, out);
  out = ByteBuffer{};
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || path.empty()) return ReadStatus::kMissing;
    return errno == EACCES ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  const bool pipe = rules.pipes && S_ISFIFO(st.st_mode);
  if (!S_ISREG(st.st_mode) && !pipe) return ReadStatus::kNotRegular;
  // O_NONBLOCK: a named pipe (or one swapped in since the stat) must not make open wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::kMissing;
    return errno == EACCES || errno == EPERM ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  FdCloser closer{fd};
  if (::fstat(fd, &st) != 0) return ReadStatus::kUnreadable;
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  if (rules.pipes && S_ISFIFO(st.st_mode)) return ReadPipe(fd, out);
  if (!S_ISREG(st.st_mode)) return ReadStatus::kNotRegular;
  // A file bigger than the memory (a sparse file of terabytes) is refused before its
  // buffer is asked for, so the run names it instead of failing as a whole.
  if (static_cast<uint64_t>(st.st_size) >= MemoryForOneFile()) return ReadStatus::kTooLarge;
  return ReadUntilEnd(fd, static_cast<size_t>(st.st_size) + 1, out, parallel, failed);
}

ReadStatus OpenForReading(const std::string& path, int& fd, ReadRules rules, std::string* head) {
  fd = -1;
  if (head) head->clear();
  if (head && rules.dashIsStandardInput && path == "-") {
    // A copy of standard input, so that the reader may close it; read from where it stands.
    struct stat in {};
    if (::fstat(STDIN_FILENO, &in) != 0)
      return errno == EBADF ? ReadStatus::kMissing : ReadStatus::kUnreadable;
    if (S_ISDIR(in.st_mode)) return ReadStatus::kFolder;
    fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return fd >= 0 ? ReadStatus::kOk : ReadStatus::kUnreadable;
  }
  const bool pipes = head && rules.pipes;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || path.empty()) return ReadStatus::kMissing;
    return errno == EACCES ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  if (!S_ISREG(st.st_mode) && !(pipes && S_ISFIFO(st.st_mode))) return ReadStatus::kNotRegular;
  // O_NONBLOCK: if the path was swapped for a FIFO since the stat, open must not wait.
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) {
    if (errno == ENOENT) return ReadStatus::kMissing;
    return errno == EACCES || errno == EPERM ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  ReadStatus status = ReadStatus::kOk;
  if (::fstat(opened, &st) != 0) {
    status = ReadStatus::kUnreadable;
  } else if (S_ISDIR(st.st_mode)) {
    status = ReadStatus::kFolder;
  } else if (pipes && S_ISFIFO(st.st_mode)) {
    bool writer = false;
    status = StartPipe(opened, *head, writer);
    if (status == ReadStatus::kOk && !writer) {
      ::close(opened);
      return status;  // no writer: an empty source, nothing to read
    }
  } else if (!S_ISREG(st.st_mode)) {
    status = ReadStatus::kNotRegular;
  }
  if (status != ReadStatus::kOk) {
    ::close(opened);
    return status;
  }
  fd = opened;
  return ReadStatus::kOk;
}

ReadStatus ProbeReadable(const std::string& path, ReadRules rules) {
  struct stat st {};
  if (rules.dashIsStandardInput && path == "-") {
    if (::fstat(STDIN_FILENO, &st) != 0) return ReadStatus::kMissing;
    return S_ISDIR(st.st_mode) ? ReadStatus::kFolder : ReadStatus::kOk;
  }
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || path.empty()) return ReadStatus::kMissing;
    return errno == EACCES ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  if (rules.pipes && S_ISFIFO(st.st_mode)) return ReadStatus::kOk;
  if (!S_ISREG(st.st_mode)) return ReadStatus::kNotRegular;
  if (static_cast<uint64_t>(st.st_size) >= MemoryForOneFile()) return ReadStatus::kTooLarge;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::kMissing;
    return errno == EACCES || errno == EPERM ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  ::close(fd);
  return ReadStatus::kOk;
}

ReadStatus ReadWholeDescriptor(int fd, ByteBuffer& out) {
  out = ByteBuffer{};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno == EBADF ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  size_t capacity = kPipeChunk;
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at <= st.st_size) {
      if (static_cast<uint64_t>(st.st_size - at) >= MemoryForOneFile())
        return ReadStatus::kTooLarge;
      capacity = static_cast<size_t>(st.st_size - at) + 1;
    }
  }
  return ReadUntilEnd(fd, capacity, out);
}

namespace {

constexpr int kMaxLinkHops = 40;
// Room for the temporary name's suffix within the 255-byte limit of a name.
constexpr size_t kNameKept = 200;

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// "a/b/c" gives "a/b/" and "c"; "c" gives "" and "c"; "a/" gives "a/" and "".
std::pair<std::string, std::string> SplitFolder(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

// The kernel's protected_symlinks, protected_regular and protected_fifos rules, applied
// whatever the sysctls say: in a sticky folder that everyone may write to, a link is
// followed, and a file or named pipe that exists is written, only when it belongs to this
// user or to the folder's owner. So another user can neither aim our write at a file of
// ours nor have us write into a file of theirs made first.
bool OwnerIsTrusted(const struct stat& folder, const struct stat& entry) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & kShared) != kShared) return true;
  return entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
}

bool ReadLinkAt(int folder, const std::string& name, std::string& target) {
  target.assign(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return true;
    }
    target.resize(target.size() * 2);
  }
}

// The components of `path` to walk, last first, as a stack; "" and "." are dropped.
void PushComponents(std::vector<std::string>& stack, std::string_view path) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t end = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  stack.insert(stack.end(), parts.rbegin(), parts.rend());
}

// The folder `path` (relative to `at`) opened without following any link, in one call
// where the kernel has openat2; -1 otherwise, or when the path holds a link.
int OpenFolderWithoutLinks(int at, const std::string& path) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how));
}

// Opens the folder `path` (relative to `at`, which is `base` in messages), following each
// link on the way only as the kernel follows one in a shared folder (OwnerIsTrusted), so
// that another user's link in the middle of the path cannot lead the write elsewhere.
// `hops` counts the links followed. Returns the folder, or -1 with errno set; a link not
// followed is put in `refused` (with errno 0). A folder that may be searched but not listed
// comes as an O_PATH descriptor: it still takes new files, it only cannot be synced or
// cleaned of stale temporaries.
int OpenFolderSafely(int at, std::string_view base, std::string_view path, int& hops,
                     std::string& refused) {
  const std::string whole = path.empty() ? std::string(".") : std::string(path);
  if (int fd = OpenFolderWithoutLinks(at, whole); fd >= 0) return fd;
  // A link on the way, a folder not to be listed or no openat2 (ENOSYS): step by step.
  std::vector<std::string> rest;
  PushComponents(rest, path);
  // The path walked, for messages.
  std::string where = path.starts_with('/') ? std::string("/") : std::string(base);
  int current = path.starts_with('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                      : ::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  auto fail = [&](int err) {
    if (current >= 0) ::close(current);
    errno = err;
    return -1;
  };
  if (current < 0) return -1;
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    const int next = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      ::close(current);
      current = next;
      where += name + "/";
      continue;
    }
    const int err = errno;
    struct stat link {};
    if ((err != ENOTDIR && err != ELOOP) ||
        ::fstatat(current, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      return fail(err);
    }
    struct stat folder {};
    if (::fstat(current, &folder) != 0) return fail(errno);
    if (!OwnerIsTrusted(folder, link)) {
      refused = where + name;
      return fail(0);
    }
    if (++hops > kMaxLinkHops) return fail(ELOOP);
    std::string target;
    if (!ReadLinkAt(current, name, target)) return fail(errno);
    if (target.starts_with('/')) {
      const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return fail(errno);
      ::close(current);
      current = root;
      where = "/";
    }
    PushComponents(rest, target);
  }
  int fd = ::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) return current;
  const int err = errno;
  ::close(current);
  errno = err;
  return fd;
}

bool IsProcFolder(int folder) {
  struct statfs fs {};
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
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

int OwnDescriptorOf(std::string_view path) {
  int fd = -1;
  if (path == "/dev/stdin") {
    fd = STDIN_FILENO;
  } else if (path == "/dev/stdout") {
    fd = STDOUT_FILENO;
  } else if (path == "/dev/stderr") {
    fd = STDERR_FILENO;
  } else {
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (std::string_view prefix :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(self)}) {
      if (!path.starts_with(prefix)) continue;
      std::string_view number = path.substr(prefix.size());
      const char* end = number.data() + number.size();
      int n = -1;
      auto [after, ec] = std::from_chars(number.data(), end, n);
      if (ec == std::errc() && after == end && n >= 0 && !number.starts_with('0')) fd = n;
      if (number == "0") fd = 0;
      break;
    }
  }
  if (fd < 0) return -1;
  // Only where the system's links lead there: the path then names what the descriptor holds.
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0) return ::stat(std::string(path).c_str(), &named) != 0 ? fd : -1;
  if (::stat(std::string(path).c_str(), &named) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    return -1;
  }
  return fd;
}

SafeFileWriter::~SafeFileWriter() { Abort(); }

bool SafeFileWriter::Fail(std::string_view what, int err) {
  if (!failed_) {
    error_ = std::string(what);
    if (err != 0) error_ += std::string(": ") + std::strerror(err);
  }
  failed_ = true;
  Abort();
  return false;
}

void SafeFileWriter::CloseAll() {
  CloseFd(fd_);
  CloseFd(existing_);
  CloseFd(folder_);
}

void SafeFileWriter::Abort() {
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

bool SafeFileWriter::Open(const std::string& path) {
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

bool SafeFileWriter::OpenStandardOutput() {
  Abort();
  failed_ = false;
  error_.clear();
  return OpenDescriptor(STDOUT_FILENO, "cannot write to standard output");
}

bool SafeFileWriter::OpenDescriptor(int fd, std::string_view what) {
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

bool SafeFileWriter::WriteThrough(int fd) {
  // A character device, a pipe or a FIFO cannot be replaced by a rename; it is written as
  // it is, with no temporary file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  device_ = true;
  return true;
}

bool SafeFileWriter::EnterFolder(int at, const std::string& path, int& hops,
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
bool SafeFileWriter::Resolve(const std::string& path) {
  std::tie(folderPath_, name_) = SplitFolder(path);
  if (name_.empty()) return Fail("is a folder", EISDIR);
  int hops = 0;
  if (!EnterFolder(AT_FDCWD, folderPath_, hops, "cannot open the folder")) return false;
  struct stat st {};
  struct stat folderSt {};
  for (;;) {
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A new file; for a dangling link, the file it names, as a shell redirect makes it.
      if (errno == ENOENT) return true;
      return Fail("cannot open", errno);
    }
    if (::fstat(folder_, &folderSt) != 0) return Fail("cannot open", errno);
    if (!S_ISLNK(st.st_mode)) break;
    if (++hops > kMaxLinkHops) return Fail("cannot open", ELOOP);
    if (!OwnerIsTrusted(folderSt, st)) {
      return Fail(
          "the link is not followed: it belongs to another user and lies in a shared sticky "
          "folder",
          0);
    }
    std::string target;
    if (!ReadLinkAt(folder_, name_, target)) return Fail("cannot open", errno);
    if (target.starts_with('/')) {
      if (const int own = OwnDescriptorOf(target); own >= 0) return OpenDescriptor(own);
    } else if (IsProcFolder(folder_)) {
      // Another process's descriptor: a pipe's link names no path, only the link leads there.
      const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      struct stat opened {};
      if (fd >= 0 && ::fstat(fd, &opened) == 0 &&
          (S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        return WriteThrough(fd);
      }
      if (fd >= 0) ::close(fd);
    }
    auto [subFolder, subName] = SplitFolder(target);
    if (!subFolder.empty() && !EnterFolder(folder_, subFolder, hops, "cannot open")) return false;
    folderPath_ = subFolder.starts_with('/') ? subFolder : folderPath_ + subFolder;
    name_ = subName.empty() ? "." : subName;
  }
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

bool SafeFileWriter::CreateTemporary() {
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
    int fd = temporaries_ ? temporaries_->CreateListed(folder_, candidate, path, kFlags, 0600)
                          : ::openat(folder_, candidate.c_str(), kFlags, 0600);
    if (fd >= 0) {
      LockTemporary(fd);
      fd_ = fd;
      written_ = 0;
      writebackFrom_ = 0;
      tempName_ = candidate;
      temp_ = path;
      return true;
    }
    if (errno != EEXIST) return Fail("cannot create", errno);
  }
  return Fail("cannot create", EEXIST);
}

bool SafeFileWriter::Write(std::string_view bytes) {
  if (failed_ || fd_ < 0) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd_, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail("write failed", errno);
    }
    if (put == 0) return Fail("write failed", ENOSPC);
    p += put;
    left -= static_cast<size_t>(put);
  }
  written_ += bytes.size();
  // Start the disk on what is written so far, so that the sync in Commit waits only for
  // the last few megabytes.
  if (written_ - writebackFrom_ >= kWritebackStep) StartWriteback();
  return true;
}

void SafeFileWriter::StartWriteback() {
  // Only a hint: Commit's fdatasync reports any failure.
  if (failed_ || fd_ < 0 || device_ || written_ == writebackFrom_) return;
  ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                    static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
  writebackFrom_ = written_;
}

bool SafeFileWriter::Sync() {
  if (failed_ || fd_ < 0) return false;
  if (device_) return true;
  if (::fdatasync(fd_) != 0 && errno != EINVAL) return Fail("write failed", errno);
  return true;
}

bool SafeFileWriter::Truncate(std::uint64_t size) {
  if (failed_ || fd_ < 0 || device_ || size > written_) return false;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    return Fail("write failed", errno);
  }
  written_ = size;
  writebackFrom_ = std::min(writebackFrom_, size);
  return true;
}

bool SafeFileWriter::Commit() {
  if (failed_ || fd_ < 0) return false;
  if (device_) {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Fail("write failed", errno);
    CloseAll();
    return true;
  }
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

bool SafeFileWriter::Replace(unsigned mode) {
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

bool SafeFileWriter::CopyIntoExisting() {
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
          ? temporaries_->Keep(temp_, folder_, tempName_, kept, keptPath, folderPath_ + name_)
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

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error,
                     TemporaryFiles* temporaries) {
  SafeFileWriter writer(temporaries);
  bool ok = writer.Open(path) && writer.Write(bytes) && writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

std::string ExecutableFolder() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return "./";
  buf.resize(static_cast<size_t>(n));
  size_t slash = buf.rfind('/');
  return slash == std::string::npos ? std::string("./") : buf.substr(0, slash + 1);
}

}  // namespace tolvarix
