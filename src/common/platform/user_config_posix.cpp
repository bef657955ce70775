#include "common/user_config.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#ifndef TOLVARIX_INSTALL_PREFIX
#define TOLVARIX_INSTALL_PREFIX "/usr/local"
#endif

namespace tolvarix {

namespace {

std::string PasswordHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether the running user owns `path`, or the nearest folder above it that exists: what
// would be created there would be created in a folder of the user's own.
bool OwnedByUser(std::string path) {
  path = WithoutTrailingSlashes(std::move(path));
  while (!path.empty()) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_uid == ::geteuid();
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") return false;
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return false;
}

// "<base>/tolvarix/" under a configuration base folder.
std::string ConfigFolderIn(std::string base) {
  base = WithoutTrailingSlashes(std::move(base));
  if (base.back() != '/') base += '/';
  return base + "tolvarix/";
}

std::string ConfigBaseOfHome(const std::string& home) {
  const std::string base = WithoutTrailingSlashes(home);
  return base == "/" ? std::string("/.config") : base + "/.config";
}

// The path with its links resolved when it exists, as given otherwise; ends in "/".
std::string Resolved(std::string_view path) {
  std::string text(path);
  std::array<char, PATH_MAX> buffer{};
  if (::realpath(text.c_str(), buffer.data()) != nullptr) text = buffer.data();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

bool IsUnder(const std::string& folder, const std::string& prefix) {
  return folder.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string UserConfigFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = ConfigBaseOfHome(home);
  }
  if (!base.empty() && OwnedByUser(base)) return ConfigFolderIn(base);
  // No usable variable, or one that names another user's folder (sudo keeps HOME): the
  // home the password database gives the running user.
  const std::string home = PasswordHome();
  if (home.empty()) return {};
  base = ConfigBaseOfHome(home);
  if (!OwnedByUser(base)) return {};
  return ConfigFolderIn(base);
}

std::string_view InstallPrefix() { return TOLVARIX_INSTALL_PREFIX; }

bool IsPortableCopy(const std::string& programFolder, std::string_view installPrefix) {
  if (programFolder.empty()) return false;
  const std::string folder = Resolved(programFolder);
  static constexpr std::array<std::string_view, 12> kSystemFolders = {
      "/usr/",    "/bin/", "/sbin/", "/lib/",  "/lib32/", "/lib64/",
      "/libx32/", "/opt/", "/etc/",  "/snap/", "/app/",   "/nix/"};
  if (folder == "/") return false;
  for (std::string_view system : kSystemFolders) {
    if (IsUnder(folder, std::string(system))) return false;
  }
  if (!installPrefix.empty() && IsUnder(folder, Resolved(installPrefix))) return false;
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool IsFolderWritable(const std::string& folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace tolvarix
