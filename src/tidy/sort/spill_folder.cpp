#include "tidy/sort/spill_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace tolvarix {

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
  std::string pattern = directory;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += "tolvarix-sort-XXXXXX";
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
}

SpillFolder::~SpillFolder() {
  // Whatever is still in it (a failure part way): the files are all ours.
  if (DIR* dir = ::fdopendir(fd_)) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) RemoveFile(name);
    ::closedir(dir);
  } else {
    ::close(fd_);
  }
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
