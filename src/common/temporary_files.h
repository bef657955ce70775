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
  // ends by that signal. Call it at start, before any other thread exists: the signals
  // are blocked in every thread and taken by one waiting thread. Only for a program that
  // starts no other programs, since they would inherit the blocked signals.
  void RemoveOnSignal();

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace tolvarix
