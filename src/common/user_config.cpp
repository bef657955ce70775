#include "common/user_config.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/file_helpers.h"

namespace tolvarix {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/') {
    return found->pw_dir;
  }
  return {};
}

// mkdir -p; new folders are private, as the configuration folder should be.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UserConfigFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    base += base == "/" ? ".config" : "/.config";
  }
  if (base.back() != '/') base += '/';
  return base + "tolvarix/";
}

std::string FileToRead(const std::string& programFolder, std::string_view name) {
  std::string beside = programFolder + std::string(name);  // not const: returned by move
  if (IsExistingFile(beside)) return beside;
  const std::string config = UserConfigFolder();
  if (!config.empty() && IsExistingFile(config + std::string(name))) {
    return config + std::string(name);
  }
  return beside;
}

bool IsFolderWritable(const std::string& folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string FileToWrite(const std::string& programFolder, std::string_view name,
                        const FolderWritableCheck& writable) {
  const bool besideOk = writable ? writable(programFolder) : IsFolderWritable(programFolder);
  if (besideOk) return programFolder + std::string(name);
  const std::string config = UserConfigFolder();
  if (config.empty() || !MakeFolders(config)) return {};
  return config + std::string(name);
}

}  // namespace tolvarix
