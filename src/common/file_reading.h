#pragma once
// Whole-file and chunked reads of the sources: never hang on special files, and say why a
// source cannot be read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/task_group.h"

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

// A read refused: its status and, where the status alone does not tell why (kUnreadable),
// the system's error (0 when unknown). Not explicit: a status alone is a failure whose
// error is not known.
struct ReadFailure {
  ReadFailure(ReadStatus why, int err = 0)
      : status(why), error(why == ReadStatus::kUnreadable ? err : 0) {}
  ReadStatus status;
  int error;
};

// The failure a read has just returned, with errno as its reason: every read below leaves
// errno at the system's error when it says kUnreadable.
ReadFailure FailureOf(ReadStatus status);

// Why a source was skipped, in plain English for the command line.
std::string_view DescribeReadStatus(ReadStatus status);
// The same with what only the file can tell: for one too large, its size and the memory.
std::string DescribeReadFailure(const std::string& path, ReadStatus status);
// For a file too large to read: its size and the memory one file may take, readable
// ("3.0 GiB"). False when the file cannot be asked.
bool TooLargeSizes(const std::string& path, std::string& size, std::string& limit);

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

// Reads bytes [offset, offset + size) of the regular file `fd` into `data`, `piece` bytes
// per task of `pieces`, and leaves the file offset after the bytes that count: those up
// to the first piece that came short (the file shrank meanwhile), where one read from
// `offset` would have stopped. Returns their number, or -1 when a read failed.
std::ptrdiff_t ReadInPieces(int fd, char* data, size_t size, std::uint64_t offset, size_t piece,
                            IndexedTasks& pieces);

// Where a read failed part way: the line the failing bytes belong to (1 for the first)
// and the system's error. `error` stays 0 when the file failed otherwise.
struct FailedRead {
  size_t line = 0;
  int error = 0;
};

// Reads the whole regular file at `path` (or pipe, as `rules` allow). With `pieces`, a
// large regular file is read in pieces at once: its fresh buffer is then touched by
// several threads, where one alone spends most of the read clearing new pages. A read
// that fails once the file is open is told in `failed`, when given.
ReadStatus ReadWholeFile(const std::string& path, ByteBuffer& out, ReadRules rules = {},
                         IndexedTasks* pieces = nullptr, FailedRead* failed = nullptr);

// What ReadWholeFile would say of `path` before it reads a byte: missing, a folder, not
// a regular file (or pipe), not to be opened, too large. A pipe is never opened here, so
// a writer waiting for its reader is not let go.
ReadStatus ProbeReadable(const std::string& path, ReadRules rules = {});

// Reads everything `fd` gives until its end, from where it stands (standard input);
// whatever it is but a folder.
ReadStatus ReadWholeDescriptor(int fd, ByteBuffer& out);

}  // namespace tolvarix
