#include "common/temporary_files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace tolvarix {

void TemporaryFiles::Add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.push_back(path);
}

void TemporaryFiles::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
}

void TemporaryFiles::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : paths_) ::unlink(path.c_str());
  paths_.clear();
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
