/*
 * Opens a folder while checking each symbolic link on the way. OpenFolderSafely first tries one
 * openat2 call that refuses links; if that fails, it walks the path one component at a time from a
 * stack, keeping `current` open on the folder reached. A link's target is pushed onto the same
 * stack, so links inside targets get the same checks.
 */
#include "common/safe_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tolvarix {

bool OwnerIsTrusted(const struct stat& folder, const struct stat& entry) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  // Both bits must be set, sticky and writable by others, as in /tmp; in other folders an entry of
  // any owner passes.
  if ((folder.st_mode & kShared) != kShared) return true;
  return entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
}

bool ReadLinkAt(int folder, const std::string& name, std::string& target) {
  target.assign(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) return false;
    // readlinkat cuts a long target without an error, so a full buffer may hold a partial one and
    // is doubled.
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
  // Pushed in reverse so that pop_back yields path order: "a/b" is stored as b, a.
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

}  // namespace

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
    // O_PATH needs no read permission on the folder, and O_NOFOLLOW keeps a link from being
    // followed before its owner is checked.
    const int next = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      ::close(current);
      current = next;
      where += name + "/";
      continue;
    }
    const int err = errno;
    struct stat link {};
    // ENOTDIR also comes from a plain file, so fstatat decides whether this is a link; if not, the
    // first error is reported.
    if ((err != ENOTDIR && err != ELOOP) ||
        ::fstatat(current, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      return fail(err);
    }
    struct stat folder {};
    if (::fstat(current, &folder) != 0) return fail(errno);
    if (!OwnerIsTrusted(folder, link)) {
      refused = where + name;
      // An errno of 0 with `refused` filled in tells a refused link from a system error.
      return fail(0);
    }
    // The count belongs to the caller and carries on across calls; it also ends a loop of links.
    if (++hops > kMaxLinkHops) return fail(ELOOP);
    std::string target;
    if (!ReadLinkAt(current, name, target)) return fail(errno);
    if (target.starts_with('/')) {
      const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return fail(errno);
      ::close(current);
      current = root;
      where.assign(1, '/');
    }
    // The target goes on top of what is left: for "l/c" with l pointing to "x/y", the walk goes on
    // with x, y, c. A relative target starts from `current`, the folder holding the link.
    PushComponents(rest, target);
  }
  int fd = ::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be entered but not listed is returned as its O_PATH descriptor, good for
  // opening entries below it but not for reading its list.
  if (fd < 0 && errno == EACCES) return current;
  const int err = errno;
  ::close(current);
  // close may change errno, so the result of openat is put back.
  errno = err;
  return fd;
}

bool IsProcFolder(int folder) {
  struct statfs fs {};
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace tolvarix
