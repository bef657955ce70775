#include "common/platform/safe_folder_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace tolvarix {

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

namespace {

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

// A walk through the folders of a path one name at a time, each link on the way judged
// before it is followed. Holds the folder reached so far.
class FolderWalk {
 public:
  FolderWalk(int at, std::string_view base, std::string_view path)
      : where_(path.starts_with('/') ? std::string(1, '/') : std::string(base)) {
    PushComponents(rest_, path);
    folder_ = path.starts_with('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                    : ::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  ~FolderWalk() { Close(); }
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  // Walks every name: false with errno set, or with errno 0 and `refused` for a link
  // not followed.
  bool Walk(int& hops, std::string& refused) {
    if (folder_ < 0) return false;
    while (!rest_.empty()) {
      const std::string name = std::move(rest_.back());
      rest_.pop_back();
      const int next =
          ::openat(folder_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        MoveTo(next);
        where_ += name + "/";
      } else if (!Follow(name, errno, hops, refused)) {
        return false;
      }
    }
    return true;
  }

  // The folder reached, opened for listing; only searched where it may not be listed.
  int Take() {
    const int fd = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) return std::exchange(folder_, -1);
    return fd;
  }

 private:
  // `name` could not be entered (`err`): follows it when it is a link to be trusted.
  bool Follow(const std::string& name, int err, int& hops, std::string& refused) {
    struct stat link {};
    if ((err != ENOTDIR && err != ELOOP) ||
        ::fstatat(folder_, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      errno = err;
      return false;
    }
    struct stat folder {};
    if (::fstat(folder_, &folder) != 0) return false;
    if (!OwnerIsTrusted(folder, link)) {
      refused = where_ + name;
      errno = 0;
      return false;
    }
    if (++hops > kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::string target;
    if (!ReadLinkAt(folder_, name, target)) return false;
    if (target.starts_with('/')) {
      const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return false;
      MoveTo(root);
      where_.assign(1, '/');
    }
    PushComponents(rest_, target);
    return true;
  }

  void MoveTo(int fd) {
    Close();
    folder_ = fd;
  }

  // Keeps errno: a failed walk reports its own.
  void Close() {
    if (folder_ < 0) return;
    const int err = errno;
    ::close(folder_);
    errno = err;
  }

  int folder_ = -1;
  std::string where_;              // the path walked, for messages
  std::vector<std::string> rest_;  // the names still to walk, the next last
};

}  // namespace

int OpenFolderSafely(int at, std::string_view base, std::string_view path, int& hops,
                     std::string& refused) {
  const std::string whole = path.empty() ? std::string(".") : std::string(path);
  if (int fd = OpenFolderWithoutLinks(at, whole); fd >= 0) return fd;
  // A link on the way, a folder not to be listed or no openat2 (ENOSYS): step by step.
  FolderWalk walk(at, base, path);
  return walk.Walk(hops, refused) ? walk.Take() : -1;
}

bool IsProcFolder(int folder) {
  struct statfs fs {};
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace tolvarix
