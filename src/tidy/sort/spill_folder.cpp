#include "tidy/sort/spill_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/platform/files.h"

namespace tolvarix {
namespace {

constexpr std::string_view kFolderPrefix = "tolvarix-sort-";
// Held locked by the run that made the folder for as long as the folder is in use.
constexpr const char* kLockName = "lock";

std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  platform::ListFolder(folder, [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

// Removes the spill folder `name` in `parent` when it is ours and no run holds its lock:
// its run was killed outright (SIGKILL, a power cut) and left it. A folder without a lock
// yet is one being made, and is left alone.
void RemoveIfAbandoned(int parent, const std::string& name) {
  const int folder = platform::OpenFolderIn(parent, name);
  if (folder < 0) return;
  const int lock = platform::OpenForReadingIn(folder, kLockName);
  const bool abandoned = platform::OwnedByUser(folder) && lock >= 0 && platform::TryLock(lock);
  if (abandoned) {
    for (const std::string& file : NamesIn(folder)) platform::RemoveFileIn(folder, file);
    platform::RemoveFolderIn(parent, name);
  }
  if (lock >= 0) platform::CloseDescriptor(lock);
  platform::CloseDescriptor(folder);
}

void RemoveAbandonedFolders(const std::string& directory) {
  const int parent = platform::OpenFolder(directory);
  if (parent < 0) return;
  for (const std::string& name : NamesIn(parent)) {
    if (name.starts_with(kFolderPrefix)) RemoveIfAbandoned(parent, name);
  }
  platform::CloseDescriptor(parent);
}

}  // namespace

std::string TemporaryDirectory(std::string_view given) {
  if (!given.empty()) return std::string(given);
  return platform::DefaultTemporaryFolder();
}

SpillError::SpillError(std::string path, int error)
    : std::runtime_error(path + ": " + std::strerror(error)),
      path_(std::move(path)),
      errno_(error) {}

std::string SpillError::Reason() const { return std::strerror(errno_); }

SpillFolder::SpillFolder(const std::string& directory, TemporaryFiles& temporaries)
    : temporaries_(temporaries) {
  RemoveAbandonedFolders(directory);
  path_ = platform::MakePrivateFolder(directory, std::string(kFolderPrefix));
  if (path_.empty()) throw SpillError(directory, errno);
  // Listed before any file in it: the clean-up removes the files, then the folder.
  temporaries_.Add(path_);
  fd_ = platform::OpenFolder(path_);
  if (fd_ < 0) {
    const int error = errno;
    platform::RemoveFolder(path_);
    temporaries_.Remove(path_);
    throw SpillError(path_, error);
  }
  Lock();
}

void SpillFolder::Lock() {
  // Locked before it takes its name, so that no clean-up finds the lock unheld.
  const std::string making = std::string(kLockName) + ".new";
  lock_ = temporaries_.CreateListed(FilePath(making),
                                    [&] { return platform::CreateLockedIn(fd_, making); });
  bool ok = lock_ >= 0;
  if (ok) {
    temporaries_.Remove(FilePath(making));
    temporaries_.Add(FilePath(kLockName));
    ok = platform::RenameIn(fd_, making, kLockName);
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
  if (lock_ >= 0) platform::CloseDescriptor(lock_);
  lock_ = -1;
  if (fd_ >= 0) platform::CloseDescriptor(fd_);
  fd_ = -1;
  platform::RemoveFolder(path_);
  temporaries_.Remove(path_);
}

int SpillFolder::CreateFile(std::string& name) {
  name = "run-" + std::to_string(next_++);
  const int fd = temporaries_.CreateListed(FilePath(name),
                                           [&] { return platform::CreatePrivateIn(fd_, name); });
  if (fd < 0) throw SpillError(FilePath(name), errno);
  return fd;
}

int SpillFolder::OpenFile(const std::string& name) const {
  const int fd = platform::OpenForReadingIn(fd_, name);
  if (fd < 0) throw SpillError(FilePath(name), errno);
  return fd;
}

void SpillFolder::RemoveFile(const std::string& name) {
  platform::RemoveFileIn(fd_, name);
  temporaries_.Remove(FilePath(name));
}

}  // namespace tolvarix
