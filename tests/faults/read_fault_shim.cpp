// Preloaded into tolvarix-cli by the read fault tests: a read of the file whose path ends
// with TOLVARIX_TEST_FAIL_READ fails with EIO once it reaches byte TOLVARIX_TEST_FAIL_AFTER,
// as a failing disk fails part way. A read that would cross that byte stops short of it,
// so the failure comes at the same place whatever the sizes the reader asks for.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// True when `fd` is the file to fail; the environment is read on every call, as the
// program may read before any constructor of ours would run.
bool IsTarget(int fd, off_t& after) {
  const char* name = std::getenv("TOLVARIX_TEST_FAIL_READ");
  const char* bytes = std::getenv("TOLVARIX_TEST_FAIL_AFTER");
  if (name == nullptr || *name == '\0' || bytes == nullptr) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = ::readlink(link, path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return false;
  if (!std::string_view(path, static_cast<size_t>(n)).ends_with(name)) return false;
  after = static_cast<off_t>(std::strtoll(bytes, nullptr, 10));
  return true;
}

// How much of `count` bytes at `offset` may be read; -1 (with errno EIO) for none.
ssize_t Allowed(off_t offset, size_t count, off_t after) {
  if (offset >= after) {
    errno = EIO;
    return -1;
  }
  const auto left = static_cast<size_t>(after - offset);
  return static_cast<ssize_t>(count < left ? count : left);
}

ssize_t Pread(PreadFn next, int fd, void* data, size_t count, off_t offset) {
  off_t after = 0;
  if (IsTarget(fd, after)) {
    const ssize_t allowed = Allowed(offset, count, after);
    if (allowed < 0) return -1;
    count = static_cast<size_t>(allowed);
  }
  return next(fd, data, count, offset);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* data, size_t count) {
  static const ReadFn next = Next<ReadFn>("read");
  off_t after = 0;
  if (IsTarget(fd, after)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      const ssize_t allowed = Allowed(at, count, after);
      if (allowed < 0) return -1;
      count = static_cast<size_t>(allowed);
    }
  }
  return next(fd, data, count);
}

ssize_t pread(int fd, void* data, size_t count, off_t offset) {
  static const PreadFn next = Next<PreadFn>("pread");
  return Pread(next, fd, data, count, offset);
}

ssize_t pread64(int fd, void* data, size_t count, off_t offset) {
  static const PreadFn next = Next<PreadFn>("pread64");
  return Pread(next, fd, data, count, offset);
}

}  // extern "C"
