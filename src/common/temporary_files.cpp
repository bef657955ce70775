#include "temporary_files.h"

#include <unistd.h>

#include <algorithm>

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

}  // namespace tolvarix
