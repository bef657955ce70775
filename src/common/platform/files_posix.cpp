/*
 * Turns the file operations into direct POSIX calls, keeping no state of its own between them. The
 * three status queries share one conversion from struct stat. The calls that take an open folder
 * resolve names against its descriptor, so they keep working on that folder even if its path is
 * renamed meanwhile. Descriptors handed out are close-on-exec, so programs started by this one do
 * not inherit them, and the caller must close each. Both folder listings end in one helper that
 * owns and closes the stream.
 */
#include "common/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tolvarix::platform {
namespace {

// Sockets and devices come out as kOther. kLink can only come from lstat, since stat reports a
// link's target.
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

std::int64_t Nanoseconds(const timespec& t) {
  // The cast comes first so that the product is computed in 64 bits: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Fill(const struct stat& st, FileStatus& status) {
  status.kind = KindOf(st.st_mode);
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.modified = Nanoseconds(st.st_mtim);
  status.changed = Nanoseconds(st.st_ctim);
}

}  // namespace

bool StatusOf(const std::string& path, FileStatus& status) {
  struct stat st {};
  // On failure `status` keeps what the caller had in it, so it must not be read then.
  if (::stat(path.c_str(), &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool EntryStatusOf(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool StatusOfDescriptor(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileStatus sa, sb;
  // Both lookups must succeed before the comparison: two untouched statuses, device 0 and inode 0
  // each, would compare equal.
  return StatusOf(a, sa) && StatusOf(b, sb) && sa.SameFileAs(sb);
}

int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

int OpenWithoutWaiting(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

bool MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // Only O_NONBLOCK is cleared, the other flags are written back as read. The flag belongs to the
  // open file, so duplicates of `fd` become blocking too.
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int DuplicateDescriptor(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int OpenFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenForReadingIn(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
}

int CreatePrivateIn(int folder, const std::string& name) {
  // O_EXCL makes an existing name, even a dangling link, fail with EEXIST instead of being opened.
  return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool RemoveFileIn(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0;
}

int OpenFolderIn(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool RemoveFolderIn(int folder, const std::string& name) {
  // Without AT_REMOVEDIR unlinkat would refuse a folder; with it, only an empty one goes.
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

bool RenameIn(int folder, const std::string& from, const std::string& to) {
  // An existing file `to` is replaced in one step.
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

int CreateLockedIn(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
    // close may overwrite errno, so the reason flock gave is kept across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// LOCK_NB makes a held lock fail at once with EWOULDBLOCK. The lock belongs to the open file, so
// it lasts until the last duplicate of `fd` is closed.
bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool OwnedByUser(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

namespace {

bool ListOpened(DIR* dir, const std::function<void(std::string_view name)>& each) {
  // Read whole before the caller acts on it: a file removed meanwhile does not disturb it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) each(name);
  return true;
}

}  // namespace

bool ListFolder(int folder, const std::function<void(std::string_view name)>& each) {
  // A copy of the descriptor: the listing closes its own, the caller keeps the folder.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  // Opening "." gave a separate read position, so each listing starts at the first entry, however
  // often `folder` is listed. On success the stream owns `listed`, and closedir closes both.
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return false;
  }
  return ListOpened(dir, each);
}

bool ListFolderAt(const std::string& path, const std::function<void(std::string_view name)>& each) {
  DIR* dir = ::opendir(path.c_str());
  return dir && ListOpened(dir, each);
}

std::string MakePrivateFolder(const std::string& parent, std::string_view prefix) {
  std::string pattern = parent;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  // mkdtemp writes the chosen characters over the six X's in place, so it needs a writable,
  // terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return {};
  return buffer.data();
}

int MakePrivateFile(const std::string& parent, std::string_view prefix, std::string& path) {
  std::string pattern = parent + "/" + std::string(prefix) + "XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  // mkostemp has by now replaced the X's in `pattern`; `path` is left alone on failure.
  if (fd >= 0) path = std::move(pattern);
  return fd;
}

// mkdir -p; new folders are private, as the configuration folder should be.
bool MakePrivateFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is also what a plain file at `part` gives, so it proves no folder; the stat at the
    // end checks the kind.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::ptrdiff_t ReadSome(int fd, char* data, size_t size) { return ::read(fd, data, size); }

std::ptrdiff_t WriteSome(int fd, const char* data, size_t size) { return ::write(fd, data, size); }

std::ptrdiff_t ReadSomeAt(int fd, char* data, size_t size, std::uint64_t offset) {
  return ::pread(fd, data, size, static_cast<off_t>(offset));
}

bool SeekTo(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal before anything was written is no failure, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, or the loop might never end. Part of the text may
    // already be written by then.
    if (n <= 0) return false;
    // If 4 of 10 bytes went out, the next round writes the remaining 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Moving by 0 from the current place changes nothing and returns the offset; a pipe cannot seek
// and gives -1.
std::int64_t CurrentOffset(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

int CloseDescriptor(int fd) { return ::close(fd); }

// Offset 0 with length 0 covers the whole file. The result is dropped because reading works
// without the advice.
void AdviseSequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

std::string_view PathSeparators() { return "/"; }

std::string DefaultTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  return folder && *folder ? folder : "/tmp";
}

}  // namespace tolvarix::platform
