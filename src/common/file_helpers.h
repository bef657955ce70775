#pragma once
// File access of the core: whole-file reads that never hang on special files, and the
// safe write that replaces a file only once every byte of the new one is on disk.

#include <cstddef>
#include <cstdint>
#include <functional>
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
  kDenied,      // the user may not read it, or not reach it
  kUnreadable,  // open or read failed otherwise
  kTooLarge,    // bigger than the memory that could hold it
};

// Why a source was skipped, in plain English for the command line.
std::string_view DescribeReadStatus(ReadStatus status);
// The same with what only the file can tell: for one too large, its size and the memory.
std::string DescribeReadFailure(const std::string& path, ReadStatus status);
// For a file too large to read: its size and the memory one file may take, readable
// ("3.0 GiB"). False when the file cannot be asked.
bool TooLargeSizes(const std::string& path, std::string& size, std::string& limit);

// True when `path` names something that exists and is not a folder.
bool IsExistingFile(const std::string& path);

// What a read accepts besides regular files.
struct ReadRules {
  // Pipes and named pipes are read to their end (the command line). A named pipe that no
  // program holds open for writing counts as empty, so the read never waits for one.
  bool pipes = false;
  // The path "-" is standard input, read from where it stands, whatever it is.
  bool dashIsStandardInput = false;
};

// Opens the regular file at `path` for reading and hands over its descriptor; what is
// missing, denied, a folder or not a regular file is refused and says so. Never waits.
// With `head`, also pipes and standard input as `rules` allow, for a read in chunks: a
// pipe's first bytes, read to learn whether a program writes to it, are put in `head`, and
// a pipe that no program writes to is an empty source (kOk with `fd` -1).
ReadStatus OpenForReading(const std::string& path, int& fd, ReadRules rules = {},
                          std::string* head = nullptr);

// Runs task(i) for every i in [0, n), perhaps several at once, and returns when all ran.
using ParallelTasks = std::function<void(size_t n, const std::function<void(size_t)>& task)>;

// Reads bytes [offset, offset + size) of the regular file `fd` into `data`, `piece` bytes
// per task of `parallel`, and leaves the file offset after the bytes that count: those up
// to the first piece that came short (the file shrank meanwhile), where one read from
// `offset` would have stopped. Returns their number, or -1 when a read failed.
std::ptrdiff_t ReadInPieces(int fd, char* data, size_t size, std::uint64_t offset, size_t piece,
                            const ParallelTasks& parallel);

// Where a read failed part way: the line the failing bytes belong to (1 for the first)
// and the system's error. `error` stays 0 when the file failed otherwise.
struct FailedRead {
  size_t line = 0;
  int error = 0;
};

// Reads the whole regular file at `path` (or pipe, as `rules` allow). With `parallel`, a
// large regular file is read in pieces at once: its fresh buffer is then touched by
// several threads, where one alone spends most of the read clearing new pages. A read
// that fails once the file is open is told in `failed`, when given.
ReadStatus ReadWholeFile(const std::string& path, ByteBuffer& out, ReadRules rules = {},
                         const ParallelTasks& parallel = {}, FailedRead* failed = nullptr);

// What ReadWholeFile would say of `path` before it reads a byte: missing, a folder, not
// a regular file (or pipe), not to be opened, too large. A pipe is never opened here, so
// a writer waiting for its reader is not let go.
ReadStatus ProbeReadable(const std::string& path, ReadRules rules = {});

// Reads everything `fd` gives until its end, from where it stands (standard input);
// whatever it is but a folder.
ReadStatus ReadWholeDescriptor(int fd, ByteBuffer& out);

// The descriptor of this process that `path` names (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, ...), or -1 when it names none.
int OwnDescriptorOf(std::string_view path);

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

// The folder holding the running executable, with a trailing separator.
std::string ExecutableFolder();

}  // namespace tolvarix
