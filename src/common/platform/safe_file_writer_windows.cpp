#include "common/safe_file_writer.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

#include "common/path_helpers.h"
#include "common/platform/files.h"
#include "common/platform/temporaries.h"
#include "common/platform/windows_api.h"

namespace tolvarix {

using platform::windows::FromWide;
using platform::windows::SystemMessage;
using platform::windows::ToWide;

namespace {

// Room for the temporary name's suffix within the 255 characters of a name.
constexpr size_t kNameKept = 200;

// Written in pieces the API's 32-bit counts can carry.
constexpr size_t kMostAtOnce = size_t{1} << 30;

}  // namespace

// The writer as Windows makes it: a temporary file beside the target, flushed, then put in
// the target's place by ReplaceFileW, which keeps the old file's ACL, attributes and
// streams, or by MoveFileExW for a new file. A target that another program holds open
// without sharing it, one with the read-only attribute, or a name Windows keeps for
// devices is refused at Open, with the system's own reason, before anything is written.
class SafeFileWriter::Impl {
 public:
  explicit Impl(TemporaryFiles* temporaries) : temporaries_(temporaries) {}
  ~Impl() { Abort(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool Open(const std::string& path);
  bool OpenStandardOutput();
  bool Write(std::string_view bytes);
  // Windows starts the disk by itself; the flush in Sync is what counts.
  void StartWriteback() {}
  bool Sync();
  bool Commit();
  bool Truncate(std::uint64_t size);
  const std::string& Error() const { return error_; }

 private:
  // Fails with `what` and the system's text for `code` (none when 0).
  bool Fail(std::string_view what, DWORD code);
  void Abort();
  void CloseFile();
  // Refuses an existing target the replace would fail on, or not replace as asked.
  bool CheckExisting(DWORD attributes);
  bool CreateTemporary(const std::string& folder, const std::wstring& name);
  bool Replace();

  TemporaryFiles* temporaries_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool standardOutput_ = false;  // file_ is the process's own: written, never closed
  bool existing_ = false;        // the target exists and is replaced, not made
  bool failed_ = false;
  std::wstring target_;    // the target, as the wide API takes it
  std::wstring tempWide_;  // the temporary file, while it exists
  std::string temp_;       // its path in the run's code page, for the list and messages
  std::string error_;
};

bool SafeFileWriter::Impl::Fail(std::string_view what, DWORD code) {
  if (!failed_) {
    error_ = std::string(what);
    if (code != 0) error_ += ": " + SystemMessage(code);
  }
  failed_ = true;
  Abort();
  return false;
}

void SafeFileWriter::Impl::CloseFile() {
  if (file_ != INVALID_HANDLE_VALUE && !standardOutput_) ::CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  standardOutput_ = false;
}

void SafeFileWriter::Impl::Abort() {
  CloseFile();
  if (!tempWide_.empty()) {
    ::DeleteFileW(tempWide_.c_str());
    tempWide_.clear();
  }
  if (!temp_.empty()) {
    if (temporaries_) temporaries_->Remove(temp_);
    temp_.clear();
  }
}

bool SafeFileWriter::Impl::Open(const std::string& path) {
  Abort();
  failed_ = false;
  error_.clear();
  existing_ = false;
  if (path.empty()) return Fail("empty path", 0);
  const auto [folder, name] = SplitFolder(path);
  std::wstring wideName;
  if (!ToWide(name, wideName) || !platform::windows::WidePath(path, target_)) {
    return Fail("cannot write to it", ERROR_NO_UNICODE_TRANSLATION);
  }
  if (name.empty()) return Fail("is a folder", ERROR_DIRECTORY);
  // CON, NUL, aux.txt, "name." and the like are devices or no names at all: the plain API
  // would write to the device or to another name, the long form would make a file that
  // Explorer cannot remove.
  if (platform::windows::IsReservedName(name))
    return Fail("cannot write to it", ERROR_INVALID_NAME);
  const DWORD attributes = ::GetFileAttributesW(target_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!CheckExisting(attributes)) return false;
  } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
    return Fail("cannot write to it", error);
  }
  return CreateTemporary(folder, wideName);
}

bool SafeFileWriter::Impl::CheckExisting(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail("is a folder", ERROR_DIRECTORY);
  // The user marked it as not to be changed: the system would refuse the replace too.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return Fail("cannot replace the read-only file", ERROR_ACCESS_DENIED);
  }
  // A program that holds it open without sharing its writes (a spreadsheet showing it)
  // would make the replace fail at the end; it is told now, before anything is written.
  HANDLE probe = ::CreateFileW(target_.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return Fail("cannot open the existing file", ::GetLastError());
  }
  ::CloseHandle(probe);
  existing_ = true;
  return true;
}

bool SafeFileWriter::Impl::CreateTemporary(const std::string& folder, const std::wstring& name) {
  std::wstring widePrefix = L"." + name.substr(0, kNameKept) + L".tmp-";
  std::string prefix;
  FromWide(widePrefix, prefix);
  // A writer killed outright left its temporary file; the next write to the target removes it.
  if (const int listed = platform::OpenFolder(folder.empty() ? "." : folder); listed >= 0) {
    if (temporaries_) {
      temporaries_->Stale().RemoveFrom(listed, prefix);
    } else {
      StaleTemporaries().RemoveFrom(listed, prefix);
    }
    platform::CloseDescriptor(listed);
  }
  const std::wstring folderWide = target_.substr(0, target_.size() - name.size());
  const std::string pid = std::to_string(platform::OwnProcessId());
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    const std::string candidate = prefix + pid + "-" + suffix;
    const std::wstring wide = folderWide + widePrefix + std::wstring(pid.begin(), pid.end()) +
                              L"-" + std::wstring(suffix, suffix + 8);
    DWORD error = NO_ERROR;
    // Shared for reading and for removal only: the clean-up after Ctrl+C may remove it,
    // and no one can open it for themselves alone while it is written, which is how a
    // live writer's file is told from a stale one.
    const auto create = [&] {
      file_ = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      error = file_ == INVALID_HANDLE_VALUE ? ::GetLastError() : NO_ERROR;
      if (error != NO_ERROR) platform::windows::SetErrnoFrom(error);
      return file_ == INVALID_HANDLE_VALUE ? -1 : 0;
    };
    const std::string path = folder + candidate;
    const int made = temporaries_ ? temporaries_->CreateListed(path, create) : create();
    if (made == 0) {
      tempWide_ = wide;
      temp_ = path;
      return true;
    }
    // The clean-up after a stop has run: nothing more is made.
    if (error == NO_ERROR) return Fail("cannot create", ERROR_OPERATION_ABORTED);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return Fail("cannot create", error);
    }
  }
  return Fail("cannot create", ERROR_FILE_EXISTS);
}

bool SafeFileWriter::Impl::OpenStandardOutput() {
  Abort();
  failed_ = false;
  error_.clear();
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) {
    return Fail("cannot write to standard output", ERROR_INVALID_HANDLE);
  }
  file_ = out;
  standardOutput_ = true;
  return true;
}

bool SafeFileWriter::Impl::Write(std::string_view bytes) {
  if (failed_ || file_ == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD put = 0;
    const auto size = static_cast<DWORD>(std::min(bytes.size(), kMostAtOnce));
    if (!::WriteFile(file_, bytes.data(), size, &put, nullptr)) {
      return Fail("cannot write", ::GetLastError());
    }
    if (put == 0) return Fail("cannot write", ERROR_DISK_FULL);
    bytes.remove_prefix(put);
  }
  return true;
}

bool SafeFileWriter::Impl::Sync() {
  if (failed_ || file_ == INVALID_HANDLE_VALUE) return false;
  // A pipe or console flushed waits for its reader; only a file has a disk to reach.
  if (standardOutput_) return true;
  if (!::FlushFileBuffers(file_)) return Fail("cannot write", ::GetLastError());
  return true;
}

bool SafeFileWriter::Impl::Truncate(std::uint64_t size) {
  if (failed_ || standardOutput_ || file_ == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_)) {
    return Fail("cannot cut the temporary file back", ::GetLastError());
  }
  return true;
}

bool SafeFileWriter::Impl::Commit() {
  if (failed_ || file_ == INVALID_HANDLE_VALUE) return false;
  if (standardOutput_) {
    CloseFile();
    return true;
  }
  if (!Sync()) return false;
  ::CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (!Replace()) return false;
  tempWide_.clear();
  if (!temp_.empty()) {
    if (temporaries_) temporaries_->Remove(temp_);
    temp_.clear();
  }
  return true;
}

bool SafeFileWriter::Impl::Replace() {
  constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (!existing_) {
    if (::MoveFileExW(tempWide_.c_str(), target_.c_str(), kMove)) return true;
    return Fail("cannot rename the temporary file", ::GetLastError());
  }
  if (::ReplaceFileW(target_.c_str(), tempWide_.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file is as it was (another program opened it meanwhile, say).
    return Fail("cannot replace the existing file", error);
  }
  // The old file is gone and the new one still under its temporary name: it goes into
  // place by a plain rename, or stays where it is, named, never removed.
  if (::MoveFileExW(tempWide_.c_str(), target_.c_str(), kMove)) return true;
  const DWORD moveError = ::GetLastError();
  const std::string kept = temp_;
  tempWide_.clear();
  if (temporaries_) temporaries_->Remove(temp_);
  temp_.clear();
  return Fail("cannot replace the existing file: " + SystemMessage(moveError) +
                  "; the complete result is in " + kept,
              0);
}

SafeFileWriter::SafeFileWriter(TemporaryFiles* temporaries)
    : impl_(std::make_unique<Impl>(temporaries)) {}
SafeFileWriter::~SafeFileWriter() = default;
bool SafeFileWriter::Open(const std::string& path) { return impl_->Open(path); }
bool SafeFileWriter::OpenStandardOutput() { return impl_->OpenStandardOutput(); }
bool SafeFileWriter::Write(std::string_view bytes) { return impl_->Write(bytes); }
void SafeFileWriter::StartWriteback() { impl_->StartWriteback(); }
bool SafeFileWriter::Sync() { return impl_->Sync(); }
bool SafeFileWriter::Commit() { return impl_->Commit(); }
bool SafeFileWriter::Truncate(std::uint64_t size) { return impl_->Truncate(size); }
const std::string& SafeFileWriter::Error() const { return impl_->Error(); }

}  // namespace tolvarix
