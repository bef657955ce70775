#pragma once
// File access of the core: whole-file reads that never hang on special files, and the
// safe write that replaces a file only once every byte of the new one is on disk.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/temporary_files.h"

namespace tolvarix {

// A byte buffer filled without zeroing it first.
struct ByteBuffer {
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

enum class ReadStatus {
  kOk,
  kMissing,     // nothing at that path
  kFolder,      // a directory
  kNotRegular,  // a FIFO, socket or device: never read, so it cannot block
  kUnreadable,  // open or read failed
};

// Why a source was skipped, in plain English for the command line.
std::string_view DescribeReadStatus(ReadStatus status);

// True when `path` names something that exists and is not a folder.
bool IsExistingFile(const std::string& path);

// Reads the whole regular file at `path`.
ReadStatus ReadWholeFile(const std::string& path, ByteBuffer& out);

// Writes a new version of a file. Bytes go to a temporary file beside the target; Commit
// renames it over the target, keeping an existing file's permissions. A writer destroyed
// without a successful Commit removes its temporary file and leaves the target untouched.
class SafeFileWriter {
 public:
  // The temporary file is listed in `temporaries` while it exists (may be null).
  explicit SafeFileWriter(TemporaryFiles* temporaries = nullptr) : temporaries_(temporaries) {}
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  bool Open(const std::string& path);
  bool Write(std::string_view bytes);
  bool Commit();
  // The reason of the first failure, for messages.
  const std::string& Error() const { return error_; }

 private:
  void Abort();
  bool Fail(std::string_view what, int err);

  TemporaryFiles* temporaries_;
  int fd_ = -1;
  bool inPlace_ = false;  // devices and FIFOs are written directly, never replaced
  bool failed_ = false;
  std::string target_;
  std::string temp_;
  std::string error_;
};

// Writes `bytes` as the whole new content of `path` with a SafeFileWriter.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     TemporaryFiles* temporaries = nullptr);

// The folder holding the running executable, with a trailing separator.
std::string ExecutableFolder();

}  // namespace tolvarix
