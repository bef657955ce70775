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
// PREFIX<pid>-<8 hex digits>, with no writer holding the lock a live one keeps on its
// temporary file, and no process of that id running here (a writer in another PID
// namespace is known by its lock alone). A folder is listed at most every few seconds, so
// that writing many files into one folder (a split) stays linear.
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

// Locks the temporary file `fd` for as long as it stays open, so that no clean-up takes it
// for stale.
void LockTemporary(int fd);

class TemporaryFiles {
 public:
  // Lists a file, or a folder whose files are listed after it.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Creates `name` in `folder` (openat with `flags` and `mode`) and lists it as `path`,
  // both under the list's lock, so that a clean-up after a signal never misses a file
  // made meanwhile. -1 with errno set; EINTR once the clean-up has run.
  int CreateListed(int folder, const std::string& name, const std::string& path, int flags,
                   mode_t mode);
  // Renames the listed temporary file `path` (`name` in the open `folder`) to `keptName`,
  // path `kept`, and lists it as kept: it holds the complete result while `target` is
  // rewritten in place, so a clean-up leaves it and says where it is. False (errno set)
  // when the rename fails; the file is then listed as before.
  bool Keep(const std::string& path, int folder, const std::string& name,
            const std::string& keptName, const std::string& kept, const std::string& target);
  // No longer lists the kept file `kept`; with a `folder`, also unlinks it (`keptName`).
  void Unkeep(const std::string& kept, int folder = -1, const std::string& keptName = {});
  // Unlinks every file still listed, except the kept ones, and every file listed later;
  // a listed folder is removed once the files listed after it are.
  // Not for a signal handler: call it from a thread that waits for the signal.
  void RemoveAll();

  // From now on Ctrl-C, a hang-up or a kill removes the listed files before the program
  // ends by that signal (naming the kept ones on stderr), and a file size limit makes a
  // write fail (and be reported) instead of killing the program. Call it once at start. The handler
  // only wakes a waiting thread, which removes the files; programs started later get the default
  // handling back.
  void RemoveOnSignal();

  StaleTemporaries& Stale() { return stale_; }

 private:
  struct Kept {
    std::string path;
    std::string target;
  };
  // Says on stderr where each kept file is.
  void NameKept();

  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::vector<Kept> kept_;
  bool removed_ = false;  // RemoveAll ran: the program is ending
  StaleTemporaries stale_;
};

}  // namespace tolvarix
