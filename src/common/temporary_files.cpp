#include "common/temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

void TemporaryFiles::RemoveOnSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, sig);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([this, signals] {
    int sig = 0;
    if (sigwait(&signals, &sig) != 0) return;
    RemoveAll();
    // End the program by the same signal, as if nothing had caught it.
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
  }).detach();
}

}  // namespace tolvarix
