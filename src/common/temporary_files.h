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

  // From now on Ctrl-C, a hang-up or a kill removes the listed files before the program
  // ends by that signal, and a file size limit makes a write fail (and be reported)
  // instead of killing the program. Call it once at start. The handler only wakes a
  // waiting thread, which removes the files; programs started later get the default
  // handling back.
  void RemoveOnSignal();

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace tolvarix
