#pragma once
// The temporary files of the safe writes under way, so that a front end stopped by a
// signal (Ctrl-C, a kill) can remove them instead of leaving hidden copies behind.

#include <mutex>
#include <string>
#include <vector>

namespace tolvarix {

class TemporaryFiles {
 public:
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Unlinks every file still listed. Not for a signal handler: call it from a thread that
  // waits for the signal.
  void RemoveAll();

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace tolvarix
