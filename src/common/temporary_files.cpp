#include "common/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <thread>

namespace tolvarix {

namespace {

// The process id in the rest of a temporary file's name after its prefix, or 0 when the
// rest is not "<pid>-<8 hex digits>".
pid_t TemporaryOwner(std::string_view rest) {
  pid_t pid = 0;
  const char* end = rest.data() + rest.size();
  auto [after, ec] = std::from_chars(rest.data(), end, pid);
  if (ec != std::errc() || pid <= 0 || end - after != 9 || *after != '-') return 0;
  for (const char* p = after + 1; p != end; ++p) {
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return 0;
  }
  return pid;
}

// Whether a writer holds the lock on the temporary file `name` in `folder`, or it cannot be
// told by the lock (no such lock here, a file this user may not open): then only the
// process id speaks.
bool HeldByAWriter(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno != ENOENT && errno != ELOOP;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool told = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
  ::close(fd);
  return told && lock.l_type != F_UNLCK;
}

// The names in `folder` of temporary files whose writer no longer runs.
std::vector<std::string> ListStale(int folder) {
  std::vector<std::string> stale;
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return stale;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return stale;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    size_t mark = name.rfind(".tmp-");
    if (!name.starts_with('.') || mark == std::string_view::npos) continue;
    pid_t owner = TemporaryOwner(name.substr(mark + 5));
    if (owner == 0 || owner == self) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still runs, or cannot tell
    if (HeldByAWriter(fd, entry->d_name)) continue;         // runs in another PID namespace
    stale.emplace_back(name);
  }
  ::closedir(dir);
  return stale;
}

// Unlinks a listed file, or removes a listed folder (emptied by the files listed after it).
void RemoveListed(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno == EISDIR) ::rmdir(path.c_str());
}

}  // namespace

void StaleTemporaries::RemoveFrom(int folder, std::string_view prefix) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return;
  constexpr auto kFresh = std::chrono::seconds(5);
  constexpr size_t kFolders = 16;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(listings_.begin(), listings_.end(), [&](const Listing& l) {
    return l.device == st.st_dev && l.inode == st.st_ino;
  });
  if (it == listings_.end() || now - it->when > kFresh) {
    if (it == listings_.end()) {
      if (listings_.size() == kFolders) {
        listings_.erase(
            std::min_element(listings_.begin(), listings_.end(),
                             [](const Listing& a, const Listing& b) { return a.when < b.when; }));
      }
      it = listings_.insert(listings_.end(), Listing{st.st_dev, st.st_ino, {}, {}});
    }
    it->when = now;
    it->stale = ListStale(folder);
  }
  std::erase_if(it->stale, [&](const std::string& name) {
    if (!name.starts_with(prefix) ||
        TemporaryOwner(std::string_view(name).substr(prefix.size())) == 0) {
      return false;
    }
    ::unlinkat(folder, name.c_str(), 0);
    return true;
  });
}

void LockTemporary(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Where the file system has no such locks the process id alone tells a live writer.
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

void TemporaryFiles::Add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Made while the clean-up ran: it goes at once.
  if (removed_) {
    RemoveListed(path);
    return;
  }
  paths_.push_back(path);
}

int TemporaryFiles::CreateListed(int folder, const std::string& name, const std::string& path,
                                 int flags, mode_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) {
    errno = EINTR;
    return -1;
  }
  const int fd = ::openat(folder, name.c_str(), flags, mode);
  if (fd >= 0) paths_.push_back(path);
  return fd;
}

void TemporaryFiles::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
}

bool TemporaryFiles::Keep(const std::string& path, int folder, const std::string& name,
                          const std::string& keptName, const std::string& kept,
                          const std::string& target) {
  // Renamed under the lock, so that a clean-up sees the file either listed or kept.
  std::lock_guard<std::mutex> lock(mutex_);
  if (::renameat(folder, name.c_str(), folder, keptName.c_str()) != 0) return false;
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
  kept_.push_back({kept, target});
  return true;
}

void TemporaryFiles::Unkeep(const std::string& kept, int folder, const std::string& keptName) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder >= 0) ::unlinkat(folder, keptName.c_str(), 0);
  std::erase_if(kept_, [&](const Kept& k) { return k.path == kept; });
}

void TemporaryFiles::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  removed_ = true;
  // The latest first: a folder goes after the files made in it.
  for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) RemoveListed(*it);
  paths_.clear();
}

void TemporaryFiles::NameKept() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Kept& k : kept_) {
    const std::string line = std::string(program_invocation_short_name) +
                             ": interrupted while copying the result into " + k.target +
                             "; the complete result is in " + k.path + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  }
}

namespace {

int wakePipe[2] = {-1, -1};

void WakeCleaner(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  // Only async-signal-safe calls here; a full pipe means a clean-up is under way already.
  [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void TemporaryFiles::RemoveOnSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
  if (wakePipe[0] >= 0 || ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto watch = [this] {
    unsigned char byte = 0;
    pollfd wait{wakePipe[0], POLLIN, 0};
    while (::read(wakePipe[0], &byte, 1) != 1) ::poll(&wait, 1, -1);
    RemoveAll();
    NameKept();
    // End the program by the same signal, as if nothing had caught it.
    const int sig = byte;
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
  };
  try {
    std::thread(watch).detach();
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): run on, with the signals' default action.
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = WakeCleaner;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
}

}  // namespace tolvarix
