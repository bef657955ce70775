/*
 * Answers questions about paths, one by asking the file system and the other from the text alone.
 */
#include "common/path_helpers.h"

#include "common/platform/files.h"

namespace tolvarix {

bool IsExistingFile(const std::string& path) {
  platform::FileStatus st;
  return !path.empty() && platform::StatusOf(path, st) && !st.IsFolder();
}

std::pair<std::string, std::string> SplitFolder(std::string_view path) {
  size_t slash = path.find_last_of(platform::PathSeparators());
  // The separator stays with the folder, so joining both parts restores the path.
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

}  // namespace tolvarix
