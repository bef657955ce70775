#pragma once
// The file system as the rest of the program sees it: descriptors numbered as the C
// library numbers them (on Windows the C runtime's, each over a handle the wide API
// opened), what stands at a path, folders opened to make, open and list files in, and
// the read-ahead advice. Every call that fails leaves errno at the reason.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvarix::platform {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

enum class FileKind { kRegular, kFolder, kPipe, kLink, kOther };

// What stands at a path or behind a descriptor, as far as the program asks.
struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  // Together they name one file on this machine (device and inode, volume and file index).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Nanoseconds since the epoch.
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  bool IsRegular() const { return kind == FileKind::kRegular; }
  bool IsFolder() const { return kind == FileKind::kFolder; }
  bool IsPipe() const { return kind == FileKind::kPipe; }
  bool SameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Links followed.
bool StatusOf(const std::string& path, FileStatus& status);
// A link itself, not followed.
bool EntryStatusOf(const std::string& path, FileStatus& status);
bool StatusOfDescriptor(int fd, FileStatus& status);
// True when both paths exist and name the same file.
bool SameFile(const std::string& a, const std::string& b);

// Opens `path` for reading, never as the controlling terminal; -1 on failure.
int OpenForReading(const std::string& path);
// Opens `path` for reading without waiting: a named pipe with no writer yet opens at once,
// and reads from it do not wait until MakeBlocking.
int OpenWithoutWaiting(const std::string& path);
bool MakeBlocking(int fd);
// A copy of `fd`, closed apart from it.
int DuplicateDescriptor(int fd);
// Opens the folder `path`, to make, open and list files in; -1 on failure.
int OpenFolder(const std::string& path);
// Opens `name` in the open `folder` for reading.
int OpenForReadingIn(int folder, const std::string& name);
// Makes `name` in `folder`, new and private to the user, open for writing.
int CreatePrivateIn(int folder, const std::string& name);
bool RemoveFileIn(int folder, const std::string& name);
// Opens the folder `name` in `folder`, a link not followed.
int OpenFolderIn(int folder, const std::string& name);
bool RemoveFolderIn(int folder, const std::string& name);
bool RenameIn(int folder, const std::string& from, const std::string& to);
// Makes `name` in `folder`, new and private, and holds the exclusive lock on it while it
// stays open (flock; LockFileEx on Windows); -1 on failure.
int CreateLockedIn(int folder, const std::string& name);
// Takes the exclusive lock on the open file `fd` if no one holds it; false when someone
// does (or it cannot be taken).
bool TryLock(int fd);
// True when the open `fd` belongs to the running user (always on Windows, where a
// folder's ACL, not an owner, says who may remove it).
bool OwnedByUser(int fd);
// Calls `each` with the name of every entry of the open `folder` but "." and "..".
// False when it cannot be listed.
bool ListFolder(int folder, const std::function<void(std::string_view name)>& each);
// The same for the folder at `path`.
bool ListFolderAt(const std::string& path, const std::function<void(std::string_view name)>& each);

// Makes a new folder only the user may enter, `prefix` and six random characters, under
// `parent`; its path, or empty on failure.
std::string MakePrivateFolder(const std::string& parent, std::string_view prefix);
// Makes a new file only the user may open, `prefix` and six random characters, in
// `parent`, open for writing; -1 on failure, else its descriptor and `path` its path.
int MakePrivateFile(const std::string& parent, std::string_view prefix, std::string& path);
// Makes the folder `folder` and those above it that are missing (mkdir -p), each new one
// the user's alone; true when it then stands as a folder.
bool MakePrivateFolders(const std::string& folder);
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);

// read(2) and write(2): the bytes moved, 0 at the end, -1 on failure (EINTR included).
std::ptrdiff_t ReadSome(int fd, char* data, size_t size);
std::ptrdiff_t WriteSome(int fd, const char* data, size_t size);
// pread(2): from `offset`, the file offset left where it was.
std::ptrdiff_t ReadSomeAt(int fd, char* data, size_t size, std::uint64_t offset);
bool SeekTo(int fd, std::uint64_t offset);
// Writes all of `bytes`, retrying short writes; false on failure.
bool WriteAll(int fd, std::string_view bytes);
// Where the descriptor stands, or -1 when it cannot be told (a pipe).
std::int64_t CurrentOffset(int fd);
int CloseDescriptor(int fd);

// Tells the system the file is read from start to end, for a larger read-ahead.
void AdviseSequential(int fd);

// The characters that part a folder from the name in it: "/" ("\\/" on Windows).
std::string_view PathSeparators();
// The folder for temporaries when none is named: $TMPDIR when set, else /tmp (on Windows
// the user's own temporary folder, as GetTempPathW gives it).
std::string DefaultTemporaryFolder();

}  // namespace tolvarix::platform
