#pragma once
// The temporary files of the safe writes under way, so that a front end stopped by a
// signal (Ctrl-C, a kill) can remove them instead of leaving hidden copies behind.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarix {

// Temporary files that writers killed outright (SIGKILL, a power cut) left behind: named
// PREFIX<pid>-<8 hex digits> by a process that no longer runs. A folder is listed at most
// every few seconds, so that writing many files into one folder (a split) stays linear.
class StaleTemporaries {
 public:
  // Removes from the open `folder` the stale temporary files whose names begin with `prefix`.
  void RemoveFrom(int folder, std::string_view prefix);

 private:
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    std::chrono::steady_clock::time_point when;
    std::vector<std::string> stale;
  };
  std::mutex mutex_;
  std::vector<Listing> listings_;
};

class TemporaryFiles {
 public:
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Unlinks every file still listed. Not for a signal handler: call it from a thread that
  // waits for the signal.
  void RemoveAll();

  // From now on Ctrl-C, a hang-up or a kill removes the listed files before the program
  // ends by that signal, and a file size limit makes a write fail (and be reported)
  // instead of killing the program. Call it once at start. The handler only wakes a
  // waiting thread, which removes the files; programs started later get the default
  // handling back.
  void RemoveOnSignal();

  StaleTemporaries& Stale() { return stale_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
  StaleTemporaries stale_;
};

}  // namespace tolvarix
