#pragma once
// The safe write: a file is replaced only once every byte of the new one is on disk.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/temporary_files.h"

namespace tolvarix {

// Writes a new version of a file. Bytes go to a private temporary file beside the target,
// locked while the writer lives; Commit gives it the old file's owner, mode (without
// setuid, setgid and sticky bits), ACL and other extended attributes and renames it over
// the target. Where the old file cannot be replaced faithfully (more than one hard link, an
// owner the process cannot give), the finished temporary file is copied into it instead,
// under a lock on the old file and once room for the new size is made; from the first byte
// copied the temporary file is named .NAME.saved-..., never removed by a clean-up, and a
// copy that fails names it. Links are followed, in every component of the path, as the
// kernel follows them for a write in a shared folder, and a file or named pipe another user
// made first in such a folder is not written. One of the program's own descriptors
// (/dev/stdout, /dev/fd/N), a character device, a pipe or a FIFO is written straight
// through, where it stands; block devices are never written. A writer destroyed without a
// successful Commit removes its temporary file and leaves the target untouched. Past its
// first megabytes a file goes to the disk around the page cache, from one buffer reused.
// That is the Linux writer (platform/safe_file_writer_posix.cpp). The Windows one
// (platform/safe_file_writer_windows.cpp) flushes its temporary file and puts it in place
// with ReplaceFileW, which keeps the old file's ACL and attributes, or MoveFileExW with
// write-through for a new file; a name Windows keeps for devices (CON, aux.txt, one ending
// in a dot or a blank), a read-only target or one another program holds open without
// sharing its writes is refused at Open with the system's reason, before anything is written.
class SafeFileWriter {
 public:
  // The temporary file is listed in `temporaries` while it exists (may be null).
  explicit SafeFileWriter(TemporaryFiles* temporaries = nullptr);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  bool Open(const std::string& path);
  // Writes to standard output as it is, never replacing anything (the command line's -o -).
  bool OpenStandardOutput();
  bool Write(std::string_view bytes);
  // Starts the disk on everything written and not yet started, for a file that is
  // complete long before its Commit. Only a hint, like the one Write gives.
  void StartWriteback();
  // Puts every byte written so far on disk and replaces nothing yet: a file that is to be
  // replaced together with another fails here, if it fails, before either is replaced.
  bool Sync();
  bool Commit();
  // Cuts the temporary file back to its first `size` bytes, so that what follows is
  // written after them (a source dropped part way). False for a device or standard output.
  bool Truncate(std::uint64_t size);
  // The reason of the first failure, for messages.
  const std::string& Error() const;

 private:
  // The system's own half: descriptors and a folder on Linux, wide-API handles on Windows.
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes `bytes` as the whole new content of `path` with a SafeFileWriter.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     TemporaryFiles* temporaries = nullptr);

}  // namespace tolvarix
