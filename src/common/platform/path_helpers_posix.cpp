/*
 * Maps paths such as /dev/stdout or /proc/self/fd/3 to the process's own descriptor, and finds the
 * executable's folder.
 */
#include "common/path_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>

namespace tolvarix {

int OwnDescriptorOf(std::string_view path) {
  int fd = -1;
  if (path == "/dev/stdin") {
    fd = STDIN_FILENO;
  } else if (path == "/dev/stdout") {
    fd = STDOUT_FILENO;
  } else if (path == "/dev/stderr") {
    fd = STDERR_FILENO;
  } else {
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (std::string_view prefix :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(self)}) {
      if (!path.starts_with(prefix)) continue;
      std::string_view number = path.substr(prefix.size());
      const char* end = number.data() + number.size();
      int n = -1;
      auto [after, ec] = std::from_chars(number.data(), end, n);
      // The whole rest must be a number: "3x", "-1" and "03" are refused. Plain "0" fails the
      // leading-zero test too, so the next line admits it.
      if (ec == std::errc() && after == end && n >= 0 && !number.starts_with('0')) fd = n;
      if (number == "0") fd = 0;
      break;
    }
  }
  if (fd < 0) return -1;
  // Only where the system's links lead there: the path then names what the descriptor holds.
  struct stat held {};
  struct stat named {};
  // For a descriptor that is not open, the number is still returned if the path leads nowhere
  // either.
  if (::fstat(fd, &held) != 0) return ::stat(std::string(path).c_str(), &named) != 0 ? fd : -1;
  if (::stat(std::string(path).c_str(), &named) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    return -1;
  }
  return fd;
}

std::string ExecutableFolder() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return "./";
  // readlink adds no terminator, so its count sets the length; "/usr/bin/x" then gives
  // "/usr/bin/".
  buf.resize(static_cast<size_t>(n));
  size_t slash = buf.rfind('/');
  return slash == std::string::npos ? std::string("./") : buf.substr(0, slash + 1);
}

}  // namespace tolvarix
