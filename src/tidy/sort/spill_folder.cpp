#include "tidy/sort/spill_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/platform/files.h"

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
  path_ = platform::MakePrivateFolder(directory, "tolvarix-sort-");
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
}

SpillFolder::~SpillFolder() {
  // Whatever is still in it (a failure part way): the files are all ours.
  std::vector<std::string> names;
  platform::ListFolder(fd_, [&](std::string_view name) { names.emplace_back(name); });
  for (const std::string& name : names) RemoveFile(name);
  platform::CloseDescriptor(fd_);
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
