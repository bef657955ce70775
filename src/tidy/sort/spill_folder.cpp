#include "tidy/sort/spill_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace tolvarix {
namespace {

constexpr std::string_view kFolderPrefix = "tolvarix-sort-";
// Held locked by the run that made the folder for as long as the folder is in use.
constexpr const char* kLockName = "lock";

std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  const int fd = ::dup(folder);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the spill folder `name` in `parent` when it is ours and no run holds its lock:
// its run was killed outright (SIGKILL, a power cut) and left it. A folder without a lock
// yet is one being made, and is left alone.
void RemoveIfAbandoned(int parent, const std::string& name) {
  const int folder =
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  struct stat st {};
  const int lock = ::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool abandoned = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && lock >= 0 &&
                         ::flock(lock, LOCK_EX | LOCK_NB) == 0;
  if (abandoned) {
    for (const std::string& file : NamesIn(folder)) ::unlinkat(folder, file.c_str(), 0);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
  if (lock >= 0) ::close(lock);
  ::close(folder);
}

void RemoveAbandonedFolders(const std::string& directory) {
  const int parent = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  for (const std::string& name : NamesIn(parent)) {
    if (name.starts_with(kFolderPrefix)) RemoveIfAbandoned(parent, name);
  }
  ::close(parent);
}

}  // namespace

std::string TemporaryDirectory(std::string_view given) {
  if (!given.empty()) return std::string(given);
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return env;
  return "/tmp";
}

SpillError::SpillError(std::string path, int error)
    : std::runtime_error(path + ": " + std::strerror(error)),
      path_(std::move(path)),
      errno_(error) {}

std::string SpillError::Reason() const { return std::strerror(errno_); }

SpillFolder::SpillFolder(const std::string& directory, TemporaryFiles& temporaries)
    : temporaries_(temporaries) {
  RemoveAbandonedFolders(directory);
  std::string pattern = directory;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += kFolderPrefix;
  pattern += "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw SpillError(directory, errno);
  path_ = buffer.data();
  // Listed before any file in it: the clean-up removes the files, then the folder.
  temporaries_.Add(path_);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    ::rmdir(path_.c_str());
    temporaries_.Remove(path_);
    throw SpillError(path_, error);
  }
  Lock();
}

void SpillFolder::Lock() {
  // Locked before it takes its name, so that no clean-up finds the lock unheld.
  const std::string making = std::string(kLockName) + ".new";
  lock_ = temporaries_.CreateListed(fd_, making, FilePath(making),
                                    O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = lock_ >= 0 && ::flock(lock_, LOCK_EX) == 0;
  if (ok) {
    temporaries_.Remove(FilePath(making));
    temporaries_.Add(FilePath(kLockName));
    ok = ::renameat(fd_, making.c_str(), fd_, kLockName) == 0;
  }
  if (!ok) {
    const int error = errno;
    Clear();
    throw SpillError(path_, error);
  }
}

SpillFolder::~SpillFolder() { Clear(); }

void SpillFolder::Clear() {
  // Whatever is still in it (a failure part way): the files are all ours. The lock goes
  // last, once nothing else is left.
  for (const std::string& name : NamesIn(fd_)) {
    if (name != kLockName) RemoveFile(name);
  }
  RemoveFile(kLockName);
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::rmdir(path_.c_str());
  temporaries_.Remove(path_);
}

int SpillFolder::CreateFile(std::string& name) {
  name = "run-" + std::to_string(next_++);
  const int fd = temporaries_.CreateListed(fd_, name, FilePath(name),
                                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw SpillError(FilePath(name), errno);
  return fd;
}

int SpillFolder::OpenFile(const std::string& name) const {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SpillError(FilePath(name), errno);
  return fd;
}

void SpillFolder::RemoveFile(const std::string& name) {
  ::unlinkat(fd_, name.c_str(), 0);
  temporaries_.Remove(FilePath(name));
}

}  // namespace tolvarix
