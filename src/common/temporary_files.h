#pragma once
// The temporary files of the safe writes under way, so that a front end stopped by a
// signal (Ctrl-C, a kill) can remove them instead of leaving hidden copies behind.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarix {

// Temporary files that writers killed outright (SIGKILL, a power cut) left behind: named
// PREFIX<pid>-<8 hex digits>, and told stale as platform/temporaries.h says. A folder is listed at
// most every few seconds, so that writing many files into one folder (a split) stays linear.
class StaleTemporaries {
 public:
  // Removes from the open `folder` the stale temporary files whose names begin with `prefix`.
  void RemoveFrom(int folder, std::string_view prefix);

 private:
  struct Listing {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::chrono::steady_clock::time_point when;
    std::vector<std::string> stale;
  };
  std::mutex mutex_;
  std::vector<Listing> listings_;
};

class TemporaryFiles {
 public:
  // Lists a file, or a folder whose files are listed after it.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Creates a file by `create` (its descriptor, or -1 with errno set) and lists it as
  // `path`, both under the list's lock, so that a clean-up after a signal never misses a
  // file made meanwhile. -1 with errno set; EINTR once the clean-up has run.
  int CreateListed(const std::string& path, const std::function<int()>& create);
  // Renames the listed temporary file `path` by `rename` (false with errno set when it
  // fails) to `kept`, and lists it as kept: it holds the complete result while `target` is
  // rewritten in place, so a clean-up leaves it and says where it is. False (errno set)
  // when the rename fails; the file is then listed as before.
  bool Keep(const std::string& path, const std::function<bool()>& rename, const std::string& kept,
            const std::string& target);
  // No longer lists the kept file `kept`; with a `folder`, also unlinks it (`keptName`).
  void Unkeep(const std::string& kept, int folder = -1, const std::string& keptName = {});
  // Unlinks every file still listed, except the kept ones, and every file listed later;
  // a listed folder is removed once the files listed after it are.
  // Not for a signal handler: call it from a thread that waits for the signal.
  void RemoveAll();

  // From now on Ctrl-C, a hang-up or a kill (on Windows also closing the console) removes
  // the listed files before the program ends by that stop (naming the kept ones on
  // stderr), and a file size limit makes a write fail (and be reported) instead of killing
  // the program. Call it once at start. The handler only wakes a waiting thread, which
  // removes the files; programs started later get the default handling back.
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
