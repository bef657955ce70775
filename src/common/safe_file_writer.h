#pragma once
// The safe write: a file is replaced only once every byte of the new one is on disk.

#include <sys/stat.h>

#include <cstdint>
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
// successful Commit removes its temporary file and leaves the target untouched.
class SafeFileWriter {
 public:
  // The temporary file is listed in `temporaries` while it exists (may be null).
  explicit SafeFileWriter(TemporaryFiles* temporaries = nullptr) : temporaries_(temporaries) {}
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
  const std::string& Error() const { return error_; }

 private:
  void Abort();
  bool Fail(std::string_view what, int err);
  // Writes a copy of the open descriptor `fd` where it stands.
  bool OpenDescriptor(int fd, std::string_view what = "cannot write to it");
  // Writes the opened device, pipe or FIFO `fd` (taken over) as it is.
  bool WriteThrough(int fd);
  // Opens the folder `path` from `at` as the new folder_, links followed only where the
  // kernel would follow them in a shared folder.
  bool EnterFolder(int at, const std::string& path, int& hops, std::string_view what);
  bool Resolve(const std::string& path);
  // Where following the target's links ended: failed, done (a new file, or a descriptor
  // opened as it is), or at an entry that exists and is no link.
  enum class Reached { kFailed, kDone, kEntry };
  Reached Failed(std::string_view what, int err);
  Reached FollowLinks(int& hops, struct stat& st, struct stat& folderSt);
  // A link to one of the program's own descriptors, or to another process's pipe or
  // device in /proc, is written where it leads; kEntry for any other link.
  Reached OpenLinkedDescriptor(const std::string& target);
  // Opens the entry `st` that exists (not a link) for writing, or refuses it.
  bool OpenExisting(const struct stat& st, const struct stat& folderSt);
  bool CreateTemporary();
  bool Replace(unsigned mode);
  bool CopyIntoExisting();
  void CloseAll();

  TemporaryFiles* temporaries_;
  int fd_ = -1;          // the temporary file, or the device written in place
  int folder_ = -1;      // the folder the target's name is resolved in
  int existing_ = -1;    // the existing target, opened for writing
  bool device_ = false;  // descriptors, devices, pipes and FIFOs: written directly, never replaced
  bool failed_ = false;
  std::string folderPath_;  // the folder as a path, for messages and the signal clean-up
  std::string name_;        // the target's name in that folder
  std::string tempName_;    // the temporary file's name in that folder
  std::string temp_;        // its path, while it is listed for the signal clean-up
  std::string error_;
  // Bytes written to the temporary file, and where the writeback not yet asked for starts.
  std::uint64_t written_ = 0;
  std::uint64_t writebackFrom_ = 0;
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
};

// Writes `bytes` as the whole new content of `path` with a SafeFileWriter.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     TemporaryFiles* temporaries = nullptr);

}  // namespace tolvarix
