/*
 * Implements file, folder and descriptor operations on Win32 handles, handing callers C runtime
 * descriptors and reporting most failures through errno. Paths given as strings are widened by
 * WidePath, mostly inside OpenPath; a name inside an open folder goes through PathIn, which builds
 * a full path from the folder's descriptor. New handles become descriptors through DescriptorOf,
 * and the reading, writing and seeking functions get the handle back with HandleOf. Status queries
 * end in StatusOfHandle, which the folder opens also use to turn away anything that is not a
 * folder.
 */
#include "common/platform/files.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>
#include <vector>

#include "common/platform/windows_api.h"

namespace tolvarix::platform {

using windows::DescriptorOf;
using windows::HandleOf;
using windows::SetErrnoFrom;
using windows::WidePath;

namespace {

// Sharing deletion too lets others rename or remove a file while it is open here; without it their
// call would fail until the handle is closed.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Pipes, consoles and devices have no file index: each handle counts as its own file.
constexpr std::uint64_t kNoVolume = ~std::uint64_t{0};

// A count of 116444736000000001, one tick after the epoch, gives 100.
std::int64_t Nanoseconds(LARGE_INTEGER t) {
  // FILETIME counts 100 ns from 1601; the epoch is 11644473600 s later.
  constexpr std::int64_t kEpoch = 116444736000000000;
  return (t.QuadPart - kEpoch) * 100;
}

// The halves are copied one by one, not cast: a FILETIME may be aligned to 4 bytes only, a
// LARGE_INTEGER wants 8.
std::int64_t Nanoseconds(FILETIME t) {
  LARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = static_cast<LONG>(t.dwHighDateTime);
  return Nanoseconds(v);
}

// Leaves the handle open: closing it stays with the caller. False comes with errno set.
bool StatusOfHandle(HANDLE handle, FileStatus& status) {
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    // FILE_TYPE_UNKNOWN stands both for a failed call and for a type the system cannot name; only
    // the last error tells them apart.
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      SetErrnoFrom(::GetLastError());
      return false;
    }
    // Reset first: just three fields are set for a pipe or device, and the others must not keep
    // values from an earlier call.
    status = FileStatus{};
    status.kind = type == FILE_TYPE_PIPE ? FileKind::kPipe : FileKind::kOther;
    status.device = kNoVolume;
    status.inode = reinterpret_cast<std::uintptr_t>(handle);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    SetErrnoFrom(::GetLastError());
    return false;
  }
  status.kind = FileKind::kRegular;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) status.kind = FileKind::kFolder;
  // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 give
  // 4294967301.
  status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  status.device = info.dwVolumeSerialNumber;
  status.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  status.modified = Nanoseconds(info.ftLastWriteTime);
  // The change time is not in the first record, hence a second query; where that fails, the last
  // write time stands in for it.
  FILE_BASIC_INFO basic{};
  status.changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                       ? Nanoseconds(basic.ChangeTime)
                       : status.modified;
  return true;
}

// The null security attributes keep child processes from inheriting the handle. The caller owns
// the handle; on failure errno is set already.
HANDLE OpenWide(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) SetErrnoFrom(::GetLastError());
  return handle;
}

HANDLE OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  return OpenWide(wide, access, share, disposition, flags);
}

// Asking for attributes alone needs no right to the file's data. FILE_FLAG_BACKUP_SEMANTICS is
// what lets CreateFileW open a folder; `flags` may add FILE_FLAG_OPEN_REPARSE_POINT to look at a
// link instead of its target.
bool StatusAt(const std::string& path, FileStatus& status, DWORD flags) {
  HANDLE handle = OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | flags);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = StatusOfHandle(handle, status);
  // Only the symbolic link tag makes a kLink. Other reparse points, such as junctions, keep the
  // kind that StatusOfHandle gave them.
  if (ok && (flags & FILE_FLAG_OPEN_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      status.kind = FileKind::kLink;
    }
  }
  ::CloseHandle(handle);
  return ok;
}

// The wide path of `name` in the open folder `folder`.
bool PathIn(int folder, const std::string& name, std::wstring& path) {
  std::wstring wideName;
  if (!windows::FolderPathOf(folder, path)) return false;
  if (!windows::ToWide(name, wideName)) {
    errno = ENOENT;
    return false;
  }
  // Appended with no separator between, so the folder's path has to end in one already.
  path += wideName;
  return true;
}

// Takes the folder by value because a separator may be added. An empty folder gets none: the
// pattern is then a bare "*", which lists the current folder.
bool ListWide(std::wstring folder, const std::function<void(std::string_view name)>& each) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  WIN32_FIND_DATAW found{};
  // FindExInfoBasic leaves out the short 8.3 names, which nothing here reads.
  HANDLE find = ::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // an empty root
    SetErrnoFrom(error);
    return false;
  }
  // Read whole before the caller acts on it: a file removed meanwhile does not disturb it.
  std::vector<std::string> names;
  do {
    const std::wstring_view wide = found.cFileName;
    // In a do-while loop `continue` goes to the condition, so FindNextFileW still runs and the
    // search moves on.
    if (wide == L"." || wide == L"..") continue;
    // A name the run's code page cannot spell is left out: its look-alike in that page
    // would name another file, or none.
    std::string name;
    if (windows::FromWide(wide, name)) names.push_back(std::move(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  // The search handle is closed by now, so a callback that throws does not leak it.
  for (const std::string& name : names) each(name);
  return true;
}

// Six characters a name may hold, as mkdtemp makes them.
std::string RandomSuffix(std::mt19937& random) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  // sizeof counts the closing null, so 63 - 1 = 62 keeps that null out of the names.
  for (int i = 0; i < 6; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

// A descriptor over the file `handle` has just made at `path`; when the runtime has none
// left, the new file goes again, so that a failure leaves nothing behind.
int NewDescriptorOf(HANDLE handle, const std::wstring& path) {
  // Passed through untouched, so errno still tells why the open failed.
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = DescriptorOf(handle);
  if (fd < 0) {
    ::DeleteFileW(path.c_str());
    errno = EMFILE;
  }
  return fd;
}

// An empty parent means the current folder: "" and "ab" give ".\ab". A separator of either kind is
// not doubled: "C:/t/" and "ab" give "C:/t/ab".
std::string JoinPath(const std::string& parent, std::string_view name) {
  std::string path = parent;
  if (path.empty()) path = ".";
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return path + std::string(name);
}

// A descriptor over `handle` when it stands for a folder; ENOTDIR, and the handle closed,
// when it stands for anything else.
int FolderDescriptorOf(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  FileStatus status;
  if (!StatusOfHandle(handle, status) || !status.IsFolder()) {
    ::CloseHandle(handle);
    errno = ENOTDIR;
    return -1;
  }
  return DescriptorOf(handle);
}

}  // namespace

// Follows links: the status is that of the file a link leads to, while EntryStatusOf describes the
// link itself.
bool StatusOf(const std::string& path, FileStatus& status) { return StatusAt(path, status, 0); }

bool EntryStatusOf(const std::string& path, FileStatus& status) {
  return StatusAt(path, status, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool StatusOfDescriptor(int fd, FileStatus& status) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return StatusOfHandle(handle, status);
}

// False also when either path cannot be opened. The kNoVolume test is needed because the first
// handle is closed before the second is opened: the system may hand out the same value again, and
// two different pipes would then seem to be one.
bool SameFile(const std::string& a, const std::string& b) {
  FileStatus sa, sb;
  return StatusOf(a, sa) && StatusOf(b, sb) && sa.device != kNoVolume && sa.SameFileAs(sb);
}

// Opened without FILE_FLAG_BACKUP_SEMANTICS, so a folder fails here. Others may go on writing,
// renaming or deleting the file while it is read.
int OpenForReading(const std::string& path) {
  return DescriptorOf(OpenPath(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
}

// Windows has no named pipes in the file system to wait on: an open never waits.
int OpenWithoutWaiting(const std::string& path) { return OpenForReading(path); }

// Nothing to undo: OpenWithoutWaiting opens just as OpenForReading does.
bool MakeBlocking(int) { return true; }

// Both descriptors stand for one open file and share its position: a seek through one moves the
// other. DUPLICATE_SAME_ACCESS makes the system ignore the access argument, 0.
int DuplicateDescriptor(int fd) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, HandleOf(fd), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    SetErrnoFrom(::GetLastError());
    return -1;
  }
  return DescriptorOf(copy);
}

// The flag that opens folders opens plain files as well, so FolderDescriptorOf has to check what
// came back. Links are followed here, unlike in OpenFolderIn.
int OpenFolder(const std::string& path) {
  HANDLE handle = OpenPath(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  return FolderDescriptorOf(handle);
}

int OpenForReadingIn(int folder, const std::string& name) {
  std::wstring path;
  if (!PathIn(folder, name, path)) return -1;
  return DescriptorOf(OpenWide(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
}

// CREATE_NEW fails when the name is taken, so an existing file is neither opened nor cut. Write
// sharing is left out: while the descriptor is open, others may read, rename or delete the file
// but not open it for writing.
int CreatePrivateIn(int folder, const std::string& name) {
  std::wstring path;
  if (!PathIn(folder, name, path)) return -1;
  return NewDescriptorOf(
      OpenWide(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
               FILE_ATTRIBUTE_TEMPORARY),
      path);
}

bool RemoveFileIn(int folder, const std::string& name) {
  std::wstring path;
  if (!PathIn(folder, name, path)) return false;
  if (::DeleteFileW(path.c_str())) return true;
  SetErrnoFrom(::GetLastError());
  return false;
}

// FILE_FLAG_OPEN_REPARSE_POINT opens the entry of that name itself, not the place a link leads to.
int OpenFolderIn(int folder, const std::string& name) {
  std::wstring path;
  if (!PathIn(folder, name, path)) return -1;
  HANDLE handle =
      OpenWide(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  return FolderDescriptorOf(handle);
}

// RemoveDirectoryW takes only an empty folder, so its contents must be removed first.
bool RemoveFolderIn(int folder, const std::string& name) {
  std::wstring path;
  if (!PathIn(folder, name, path)) return false;
  if (::RemoveDirectoryW(path.c_str())) return true;
  SetErrnoFrom(::GetLastError());
  return false;
}

// An existing file `to` is replaced, as rename does on Linux. MOVEFILE_COPY_ALLOWED is not given,
// so the move never turns into a copy.
bool RenameIn(int folder, const std::string& from, const std::string& to) {
  std::wstring a, b;
  if (!PathIn(folder, from, a) || !PathIn(folder, to, b)) return false;
  if (::MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  SetErrnoFrom(::GetLastError());
  return false;
}

namespace {

// The zeroed OVERLAPPED starts the range at offset 0, and the two MAXDWORD halves make it 2^64 - 1
// bytes long, so bytes added later are covered too. With flags 0 the call waits for its turn.
// errno is left to the caller.
bool LockWhole(HANDLE handle, DWORD flags) {
  OVERLAPPED whole{};
  return ::LockFileEx(handle, flags | LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

}  // namespace

// Shares writing, unlike CreatePrivateIn, so others can open the file and find out through TryLock
// that it is in use. The lock lasts until the handle is closed.
int CreateLockedIn(int folder, const std::string& name) {
  std::wstring path;
  if (!PathIn(folder, name, path)) return -1;
  HANDLE handle = OpenWide(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  if (!LockWhole(handle, 0)) {
    // Read before CloseHandle, which may change the last error.
    SetErrnoFrom(::GetLastError());
    ::CloseHandle(handle);
    return -1;
  }
  return DescriptorOf(handle);
}

// False means that someone else holds the lock or that the call failed; errno does not tell which,
// as it is not set.
bool TryLock(int fd) { return LockWhole(HandleOf(fd), LOCKFILE_FAIL_IMMEDIATELY); }

bool OwnedByUser(int) { return true; }

bool ListFolder(int folder, const std::function<void(std::string_view name)>& each) {
  std::wstring path;
  return windows::FolderPathOf(folder, path) && ListWide(path, each);
}

bool ListFolderAt(const std::string& path, const std::function<void(std::string_view name)>& each) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    errno = ENOENT;
    return false;
  }
  return ListWide(wide, each);
}

// Returns an empty string on failure. CreateDirectoryW tests and creates in one step, so a folder
// already there is never taken for a new one.
std::string MakePrivateFolder(const std::string& parent, std::string_view prefix) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = JoinPath(parent, std::string(prefix) + RandomSuffix(random));
    std::wstring wide;
    if (!WidePath(path, wide)) {
      errno = ENOENT;
      return {};
    }
    // The folder takes the permissions of the one it is made in: under the user's own
    // temporary folder, the user's alone.
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return path;
    // Only a taken name is worth another draw; any other error would come back each time.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  SetErrnoFrom(::GetLastError());
  return {};
}

// `path` is set only on success. A failure to get a descriptor ends the attempts, with the new
// file removed by NewDescriptorOf.
int MakePrivateFile(const std::string& parent, std::string_view prefix, std::string& path) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = JoinPath(parent, std::string(prefix) + RandomSuffix(random));
    HANDLE handle =
        OpenPath(candidate, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                 CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY);
    if (handle != INVALID_HANDLE_VALUE) {
      // Widened once more because NewDescriptorOf needs the wide path to delete the file; OpenPath
      // has just converted the same string.
      std::wstring wide;
      WidePath(candidate, wide);
      const int fd = NewDescriptorOf(handle, wide);
      if (fd >= 0) path = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool MakePrivateFolders(const std::string& folder) {
  std::wstring wide;
  if (!WidePath(folder, wide)) {
    errno = ENOENT;
    return false;
  }
  // Each folder on the way, after the drive or share it is on; a new one takes the
  // permissions of the one above it (the user's own under %APPDATA%).
  size_t from = wide.starts_with(L"\\\\?\\") ? 4 : 0;
  // Skips the server and share, which cannot be created as folders: for \\server\share\a\b, `from`
  // ends on the separator after "share", and the first folder made is \\server\share\a.
  if (wide.compare(from, 4, L"UNC\\") == 0 || (from == 0 && wide.starts_with(L"\\\\"))) {
    const size_t server = wide.find(L'\\', from == 0 ? 2 : from + 4);
    from = server == std::wstring::npos ? wide.size() : wide.find(L'\\', server + 1);
  }
  // For C:\a\b the parts are "C:", skipped below, and "C:\a"; the whole path follows after the
  // loop. With nothing after the share `from` is npos, from + 1 wraps to 0, and the separator
  // found at 0 ends the loop.
  for (size_t slash = wide.find(L'\\', from == 0 ? 0 : from + 1);
       slash != std::wstring::npos && slash > 0; slash = wide.find(L'\\', slash + 1)) {
    const std::wstring part = wide.substr(0, slash);
    if (!part.empty() && part.back() == L':') continue;  // the drive itself
    ::CreateDirectoryW(part.c_str(), nullptr);
  }
  ::CreateDirectoryW(wide.c_str(), nullptr);
  // The results of CreateDirectoryW are not looked at, since it also fails for folders that exist;
  // what stands at the path in the end decides.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    errno = ENOENT;
    return false;
  }
  if (::DeleteFileW(wide.c_str())) return true;
  // Kept before GetFileAttributesW can overwrite it. DeleteFileW refuses a folder with a general
  // access error, so the attributes are checked to report EISDIR instead.
  const DWORD error = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
  } else {
    SetErrnoFrom(error);
  }
  return false;
}

bool RemoveFolder(const std::string& path) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    errno = ENOENT;
    return false;
  }
  if (::RemoveDirectoryW(wide.c_str())) return true;
  SetErrnoFrom(::GetLastError());
  return false;
}

namespace {

// One call moves at most this much: the API counts in 32 bits.
constexpr size_t kMostAtOnce = size_t{1} << 30;

}  // namespace

// Returns the bytes read, possibly fewer than asked, 0 at the end, or -1 with errno set. Without
// the cap a size of 4 GiB would become 0 in a DWORD and look like the end of the file.
std::ptrdiff_t ReadSome(int fd, char* data, size_t size) {
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), data, static_cast<DWORD>(std::min(size, kMostAtOnce)), &got,
                 nullptr)) {
    return static_cast<std::ptrdiff_t>(got);
  }
  const DWORD error = ::GetLastError();
  // A pipe whose writer has gone has reached its end.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  SetErrnoFrom(error);
  return -1;
}

// May write less than asked, at most 1 GiB a call; WriteAll repeats it for the rest.
std::ptrdiff_t WriteSome(int fd, const char* data, size_t size) {
  DWORD put = 0;
  if (::WriteFile(HandleOf(fd), data, static_cast<DWORD>(std::min(size, kMostAtOnce)), &put,
                  nullptr)) {
    return static_cast<std::ptrdiff_t>(put);
  }
  SetErrnoFrom(::GetLastError());
  return -1;
}

// The offset travels in two halves: 0x100000005 becomes high 1 and low 5. On a handle opened for
// synchronous use, as those here are, the read also moves the file position, unlike pread.
std::ptrdiff_t ReadSomeAt(int fd, char* data, size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), data, static_cast<DWORD>(std::min(size, kMostAtOnce)), &got, &at)) {
    return static_cast<std::ptrdiff_t>(got);
  }
  const DWORD error = ::GetLastError();
  // With an OVERLAPPED offset, reading at the end fails with this error instead of succeeding with
  // 0 bytes.
  if (error == ERROR_HANDLE_EOF) return 0;
  SetErrnoFrom(error);
  return -1;
}

// A position past the end is accepted and does not lengthen the file by itself.
bool SeekTo(int fd, std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (::SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN)) return true;
  SetErrnoFrom(::GetLastError());
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::ptrdiff_t n = WriteSome(fd, bytes.data(), bytes.size());
    // A write of 0 bytes counts as failure too, or the loop would never end; errno is not set in
    // that case.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Pipes and devices have no position and give ESPIPE, as lseek does.
std::int64_t CurrentOffset(int fd) {
  HANDLE handle = HandleOf(fd);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    errno = ESPIPE;
    return -1;
  }
  // A move of zero bytes from the current place changes nothing and reports where that is.
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) {
    SetErrnoFrom(::GetLastError());
    return -1;
  }
  return at.QuadPart;
}

// _close closes the handle underneath as well, so CloseHandle must not follow.
int CloseDescriptor(int fd) { return ::_close(fd); }

// The handles are opened for a sequential scan already.
void AdviseSequential(int) {}

std::string_view PathSeparators() { return "\\/"; }

// Separators at the end are cut, "C:\Temp\" to "C:\Temp", but three characters stay: "C:" without
// its separator would mean the current folder of that drive.
std::string DefaultTemporaryFolder() {
  // TMP, else TEMP, else the user's profile, as the system decides; "." only if even that
  // cannot be spelt in the run's code page.
  wchar_t wide[MAX_PATH + 1];
  // When the buffer is too small, the call returns the size it needs, which the check against
  // MAX_PATH catches.
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, wide);
  std::string folder;
  if (length == 0 || length > MAX_PATH || !windows::FromWide({wide, length}, folder)) return ".";
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

}  // namespace tolvarix::platform
