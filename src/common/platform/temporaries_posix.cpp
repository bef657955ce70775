#include "common/platform/temporaries.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace tolvarix::platform {
namespace {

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

}  // namespace

void LockTemporary(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Where the file system has no such locks the process id alone tells a live writer.
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool IsStaleTemporary(int folder, const std::string& name, int owner) {
  if (owner == ::getpid()) return false;
  if (::kill(owner, 0) == 0 || errno != ESRCH) return false;  // still runs, or cannot tell
  return !HeldByAWriter(folder, name.c_str());                // runs in another PID namespace
}

int OwnProcessId() { return ::getpid(); }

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

void CleanUpOnStop(std::function<void()> cleanUp) {
  ::signal(SIGXFSZ, SIG_IGN);
  if (wakePipe[0] >= 0 || ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto watch = [cleanUp = std::move(cleanUp)] {
    unsigned char byte = 0;
    pollfd wait{wakePipe[0], POLLIN, 0};
    while (::read(wakePipe[0], &byte, 1) != 1) ::poll(&wait, 1, -1);
    cleanUp();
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
    std::thread(std::move(watch)).detach();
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

}  // namespace tolvarix::platform
