#include "common/file_helpers.h"

#include "common/huge_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace tolvarix {

std::string_view DescribeReadStatus(ReadStatus status) {
  switch (status) {
    case ReadStatus::kOk:
      return "read";
    case ReadStatus::kMissing:
      return "no such file";
    case ReadStatus::kFolder:
      return "is a folder";
    case ReadStatus::kNotRegular:
      return "not a regular file";
    case ReadStatus::kUnreadable:
      return "cannot be read";
  }
  return "cannot be read";
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

ReadStatus ReadWholeFile(const std::string& path, ByteBuffer& out) {
  out = ByteBuffer{};
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR || path.empty() ? ReadStatus::kMissing
                                                               : ReadStatus::kUnreadable;
  }
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  if (!S_ISREG(st.st_mode)) return ReadStatus::kNotRegular;
  // O_NONBLOCK: if the path was swapped for a FIFO since the stat, open must not wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return ReadStatus::kUnreadable;
  if (S_ISDIR(st.st_mode)) return ReadStatus::kFolder;
  if (!S_ISREG(st.st_mode)) return ReadStatus::kNotRegular;
  size_t capacity = static_cast<size_t>(st.st_size) + 1;
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  AdviseHugePages(data.get(), capacity);
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      // The file grew while it was read: take the rest as well.
      size_t bigger = capacity * 2;
      auto grown = std::make_unique_for_overwrite<char[]>(bigger);
      std::memcpy(grown.get(), data.get(), used);
      data = std::move(grown);
      capacity = bigger;
    }
    ssize_t got = ::read(fd, data.get() + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::kUnreadable;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  out.data = std::move(data);
  out.size = used;
  return ReadStatus::kOk;
}

SafeFileWriter::~SafeFileWriter() { Abort(); }

bool SafeFileWriter::Fail(std::string_view what, int err) {
  if (!failed_) {
    error_ = std::string(what);
    if (err != 0) error_ += std::string(": ") + std::strerror(err);
  }
  failed_ = true;
  Abort();
  return false;
}

void SafeFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    if (temporaries_) temporaries_->Remove(temp_);
    temp_.clear();
  }
}

bool SafeFileWriter::Open(const std::string& path) {
  Abort();
  failed_ = false;
  error_.clear();
  inPlace_ = false;
  if (path.empty()) return Fail("empty path", 0);
  target_ = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace the file the link points at, not the link itself.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target_ = resolved;
  }
  struct stat st {};
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("is a folder", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // Devices and FIFOs cannot be replaced by a rename; write to them as they are.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return Fail("cannot open", errno);
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    inPlace_ = true;
    return true;
  }
  size_t slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty()) return Fail("is a folder", EISDIR);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    std::string candidate = folder + "." + name.substr(0, 200) + ".tmp-" + suffix;
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) {
      temp_ = candidate;
      if (temporaries_) temporaries_->Add(temp_);
      break;
    }
    if (errno != EEXIST) return Fail("cannot create", errno);
  }
  if (fd_ < 0) return Fail("cannot create", EEXIST);
  if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0)
    return Fail("cannot set permissions", errno);
  return true;
}

bool SafeFileWriter::Write(std::string_view bytes) {
  if (failed_ || fd_ < 0) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd_, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail("write failed", errno);
    }
    if (put == 0) return Fail("write failed", ENOSPC);
    p += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

bool SafeFileWriter::Commit() {
  if (failed_ || fd_ < 0) return false;
  if (inPlace_) {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Fail("write failed", errno);
    return true;
  }
  if (::fdatasync(fd_) != 0 && errno != EINVAL) return Fail("write failed", errno);
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return Fail("write failed", errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail("cannot replace", errno);
  if (temporaries_) temporaries_->Remove(temp_);
  temp_.clear();
  return true;
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error,
                     TemporaryFiles* temporaries) {
  SafeFileWriter writer(temporaries);
  bool ok = writer.Open(path) && writer.Write(bytes) && writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

std::string ExecutableFolder() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return "./";
  buf.resize(static_cast<size_t>(n));
  size_t slash = buf.rfind('/');
  return slash == std::string::npos ? std::string("./") : buf.substr(0, slash + 1);
}

}  // namespace tolvarix
