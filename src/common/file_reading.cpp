#include "common/file_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/huge_pages.h"
#include "common/platform/files.h"
#include "common/platform/machine.h"

namespace tolvarix {

namespace {

// The most memory one file's bytes could take: the machine's memory and swap, or less
// when the process is limited.
uint64_t MemoryForOneFile() {
  return std::min<uint64_t>(platform::MemoryForOneBlock(), SIZE_MAX / 2);
}

std::string ReadableSize(uint64_t bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 6) {
    value /= 1000;
    ++unit;
  }
  char text[64];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

}  // namespace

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
    case ReadStatus::kDenied:
      return "permission denied";
    case ReadStatus::kUnreadable:
      return "cannot be read";
    case ReadStatus::kTooLarge:
      return "too large to hold in memory";
  }
  return "cannot be read";
}

ReadFailure FailureOf(ReadStatus status) { return {status, errno}; }

bool TooLargeSizes(const std::string& path, std::string& size, std::string& limit) {
  platform::FileStatus st;
  if (!platform::StatusOf(path, st)) return false;
  size = ReadableSize(st.size);
  limit = ReadableSize(MemoryForOneFile());
  return true;
}

std::string DescribeReadFailure(const std::string& path, ReadStatus status) {
  std::string text(DescribeReadStatus(status));
  std::string size, limit;
  if (status == ReadStatus::kTooLarge && TooLargeSizes(path, size, limit)) {
    text += " (" + size + "; at most " + limit + " fit in memory)";
  }
  return text;
}

std::ptrdiff_t ReadInPieces(int fd, char* data, size_t size, std::uint64_t offset, size_t piece,
                            IndexedTasks& pieces) {
  const size_t count = (size + piece - 1) / piece;
  std::vector<size_t> got(count, 0);
  std::vector<char> failed(count, 0);
  pieces.ForEach(count, [&](size_t i) {
    const size_t begin = i * piece;
    const size_t length = std::min(piece, size - begin);
    size_t done = 0;
    while (done < length) {
      const std::ptrdiff_t n =
          platform::ReadSomeAt(fd, data + begin + done, length - done, offset + begin + done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed[i] = 1;
        return;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    got[i] = done;
  });
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (failed[i]) return -1;
    used += got[i];
    if (got[i] < std::min(piece, size - i * piece)) break;
  }
  if (!platform::SeekTo(fd, offset + used)) return -1;
  return static_cast<std::ptrdiff_t>(used);
}

namespace {

// Closes a descriptor and leaves errno as it was, so that a failure's reason survives.
void CloseKeepingReason(int fd) {
  const int err = errno;
  platform::CloseDescriptor(fd);
  errno = err;
}

struct FdCloser {
  int fd;
  ~FdCloser() { CloseKeepingReason(fd); }
};

// Files smaller than this are read by one thread; larger ones in pieces of kReadPiece.
constexpr size_t kParallelReadFrom = size_t{16} << 20;
constexpr size_t kReadPiece = size_t{4} << 20;

// The line of the byte after `text`: its line ends (an LF, or a CR no LF follows) and one.
size_t LineAfter(const char* text, size_t n) {
  size_t ends = 0;
  for (size_t i = 0; i < n; ++i) {
    ends += static_cast<size_t>(text[i] == '\n') |
            static_cast<size_t>((text[i] == '\r') & (i + 1 == n || text[i + 1] != '\n'));
  }
  return ends + 1;
}

// Reads from `fd` until its end into a buffer of `capacity` bytes to start with, grown
// when more comes: a file that grows while it is read, or a pipe.
ReadStatus ReadUntilEnd(int fd, size_t capacity, ByteBuffer& out, IndexedTasks* pieces = nullptr,
                        FailedRead* failed = nullptr) {
  try {
    capacity = std::max<size_t>(capacity, 1);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    AdviseHugePages(data.get(), capacity);
    size_t used = 0;
    if (pieces && capacity > kParallelReadFrom) {
      const std::ptrdiff_t got = ReadInPieces(fd, data.get(), capacity - 1, 0, kReadPiece, *pieces);
      // A failed piece tells not where the file failed: read once more in order, which
      // fails there again (or not at all, when the fault has passed).
      if (got < 0 && !platform::SeekTo(fd, 0)) return ReadStatus::kUnreadable;
      used = got < 0 ? 0 : static_cast<size_t>(got);
    }
    for (;;) {
      if (used == capacity) {
        size_t bigger = capacity * 2;
        auto grown = std::make_unique_for_overwrite<char[]>(bigger);
        std::memcpy(grown.get(), data.get(), used);
        data = std::move(grown);
        capacity = bigger;
      }
      std::ptrdiff_t got = platform::ReadSome(fd, data.get() + used, capacity - used);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (failed) *failed = {LineAfter(data.get(), used), errno};
        return ReadStatus::kUnreadable;
      }
      if (got == 0) break;
      used += static_cast<size_t>(got);
    }
    out.data = std::move(data);
    out.size = used;
  } catch (const std::bad_alloc&) {
    return ReadStatus::kTooLarge;
  }
  return ReadStatus::kOk;
}

constexpr size_t kPipeChunk = size_t{1} << 20;

// `fd` is a pipe opened without blocking. With no writer a read gives 0 at once: the pipe
// counts as empty (`writer` false). A writer that holds it open (also one still waiting in
// its own open, which the kernel already counts) makes the read fail with EAGAIN or give
// bytes, which go to `head`; the pipe is then made to block, to be read to its end while
// waiting for the writer as cat would.
ReadStatus StartPipe(int fd, std::string& head, bool& writer) {
  char first[4096];
  std::ptrdiff_t got;
  do {
    got = platform::ReadSome(fd, first, sizeof first);
  } while (got < 0 && errno == EINTR);
  head.clear();
  writer = got != 0;
  if (!writer) return ReadStatus::kOk;
  if (got < 0 && errno != EAGAIN) return ReadStatus::kUnreadable;
  if (!platform::MakeBlocking(fd)) return ReadStatus::kUnreadable;
  if (got > 0) head.assign(first, static_cast<size_t>(got));
  return ReadStatus::kOk;
}

ReadStatus ReadPipe(int fd, ByteBuffer& out) {
  std::string head;
  bool writer = false;
  if (ReadStatus status = StartPipe(fd, head, writer); status != ReadStatus::kOk) return status;
  if (!writer) {
    out.data = std::make_unique_for_overwrite<char[]>(1);
    out.size = 0;
    return ReadStatus::kOk;
  }
  ByteBuffer rest;
  ReadStatus status = ReadUntilEnd(fd, kPipeChunk, rest);
  if (status != ReadStatus::kOk) return status;
  if (head.empty()) {
    out = std::move(rest);
    return ReadStatus::kOk;
  }
  try {
    out.data = std::make_unique_for_overwrite<char[]>(head.size() + rest.size + 1);
  } catch (const std::bad_alloc&) {
    return ReadStatus::kTooLarge;
  }
  std::memcpy(out.data.get(), head.data(), head.size());
  if (rest.size > 0) std::memcpy(out.data.get() + head.size(), rest.data.get(), rest.size);
  out.size = head.size() + rest.size;
  return ReadStatus::kOk;
}

// What `path` names before it is opened: kOk for a regular file (or a named pipe, with
// `pipes`), with `st` filled; otherwise why it is refused.
ReadStatus StatSource(const std::string& path, platform::FileStatus& st, bool pipes) {
  if (path.empty() || !platform::StatusOf(path, st)) {
    if (path.empty() || errno == ENOENT || errno == ENOTDIR) return ReadStatus::kMissing;
    return errno == EACCES ? ReadStatus::kDenied : ReadStatus::kUnreadable;
  }
  if (st.IsFolder()) return ReadStatus::kFolder;
  if (!st.IsRegular() && !(pipes && st.IsPipe())) return ReadStatus::kNotRegular;
  return ReadStatus::kOk;
}

// Opens `path` for reading. O_NONBLOCK: a named pipe (or one swapped in since the stat)
// must not make open wait.
ReadStatus OpenSource(const std::string& path, int& fd) {
  fd = platform::OpenWithoutWaiting(path);
  if (fd >= 0) return ReadStatus::kOk;
  if (errno == ENOENT) return ReadStatus::kMissing;
  return errno == EACCES || errno == EPERM ? ReadStatus::kDenied : ReadStatus::kUnreadable;
}

// What the opened `fd` turned out to be. A pipe (with `pipes`) is started: its first bytes
// go to `head`, and one that no program writes to is `empty`.
ReadStatus CheckOpened(int fd, bool pipes, std::string& head, bool& empty) {
  platform::FileStatus st;
  if (!platform::StatusOfDescriptor(fd, st)) return ReadStatus::kUnreadable;
  if (st.IsFolder()) return ReadStatus::kFolder;
  if (pipes && st.IsPipe()) {
    bool writer = false;
    const ReadStatus status = StartPipe(fd, head, writer);
    empty = !writer;
    return status;
  }
  return st.IsRegular() ? ReadStatus::kOk : ReadStatus::kNotRegular;
}

// A copy of standard input, so that the reader may close it; read from where it stands.
ReadStatus CopyStandardInput(int& fd) {
  platform::FileStatus in;
  if (!platform::StatusOfDescriptor(platform::kStandardInput, in)) {
    return errno == EBADF ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  }
  if (in.IsFolder()) return ReadStatus::kFolder;
  fd = platform::DuplicateDescriptor(platform::kStandardInput);
  return fd >= 0 ? ReadStatus::kOk : ReadStatus::kUnreadable;
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, ByteBuffer& out, ReadRules rules,
                         IndexedTasks* pieces, FailedRead* failed) {
  if (rules.dashIsStandardInput && path == "-")
    return ReadWholeDescriptor(platform::kStandardInput, out);
  out = ByteBuffer{};
  platform::FileStatus st;
  if (ReadStatus status = StatSource(path, st, rules.pipes); status != ReadStatus::kOk) {
    return status;
  }
  int fd = -1;
  if (ReadStatus status = OpenSource(path, fd); status != ReadStatus::kOk) return status;
  FdCloser closer{fd};
  if (!platform::StatusOfDescriptor(fd, st)) return ReadStatus::kUnreadable;
  if (st.IsFolder()) return ReadStatus::kFolder;
  if (rules.pipes && st.IsPipe()) return ReadPipe(fd, out);
  if (!st.IsRegular()) return ReadStatus::kNotRegular;
  // A file bigger than the memory (a sparse file of terabytes) is refused before its
  // buffer is asked for, so the run names it instead of failing as a whole.
  if (st.size >= MemoryForOneFile()) return ReadStatus::kTooLarge;
  return ReadUntilEnd(fd, static_cast<size_t>(st.size) + 1, out, pieces, failed);
}

ReadStatus OpenForReading(const std::string& path, int& fd, ReadRules rules, std::string* head) {
  fd = -1;
  if (head) head->clear();
  if (head && rules.dashIsStandardInput && path == "-") return CopyStandardInput(fd);
  const bool pipes = head && rules.pipes;
  platform::FileStatus st;
  if (ReadStatus status = StatSource(path, st, pipes); status != ReadStatus::kOk) return status;
  int opened = -1;
  if (ReadStatus status = OpenSource(path, opened); status != ReadStatus::kOk) return status;
  std::string noHead;
  bool empty = false;
  const ReadStatus status = CheckOpened(opened, pipes, head ? *head : noHead, empty);
  // A pipe that no program writes to is an empty source, with nothing to read.
  if (status != ReadStatus::kOk || empty) {
    CloseKeepingReason(opened);
    return status;
  }
  fd = opened;
  return ReadStatus::kOk;
}

ReadStatus ProbeReadable(const std::string& path, ReadRules rules) {
  platform::FileStatus st;
  if (rules.dashIsStandardInput && path == "-") {
    if (!platform::StatusOfDescriptor(platform::kStandardInput, st)) return ReadStatus::kMissing;
    return st.IsFolder() ? ReadStatus::kFolder : ReadStatus::kOk;
  }
  if (ReadStatus status = StatSource(path, st, rules.pipes); status != ReadStatus::kOk) {
    return status;
  }
  if (st.IsPipe()) return ReadStatus::kOk;
  if (st.size >= MemoryForOneFile()) return ReadStatus::kTooLarge;
  int fd = -1;
  if (ReadStatus status = OpenSource(path, fd); status != ReadStatus::kOk) return status;
  platform::CloseDescriptor(fd);
  return ReadStatus::kOk;
}

ReadStatus ReadWholeDescriptor(int fd, ByteBuffer& out) {
  out = ByteBuffer{};
  platform::FileStatus st;
  if (!platform::StatusOfDescriptor(fd, st)) {
    return errno == EBADF ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  }
  if (st.IsFolder()) return ReadStatus::kFolder;
  size_t capacity = kPipeChunk;
  if (st.IsRegular()) {
    const std::int64_t at = platform::CurrentOffset(fd);
    if (at >= 0 && static_cast<uint64_t>(at) <= st.size) {
      if (st.size - static_cast<uint64_t>(at) >= MemoryForOneFile()) return ReadStatus::kTooLarge;
      capacity = static_cast<size_t>(st.size - static_cast<uint64_t>(at)) + 1;
    }
  }
  return ReadUntilEnd(fd, capacity, out);
}

}  // namespace tolvarix
