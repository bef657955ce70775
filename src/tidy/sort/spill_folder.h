#pragma once
// The private folder a sort beyond memory writes its runs to: made with mkdtemp (0700)
// under the temporary directory, each file in it 0600, every one listed with the
// temporary files that a signal removes, and all of it removed when the folder is done
// with, on failure too. A file in it stays locked (flock) while the folder is in use, so
// that a later run can tell a folder left by a run killed outright from a live one's.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/temporary_files.h"

namespace tolvarix {

// The folder under which temporaries go: `given` (a --temporary-directory) when not
// empty, else the system's own ($TMPDIR when set and not empty, else /tmp; the user's
// temporary folder on Windows).
std::string TemporaryDirectory(std::string_view given = {});

// A failure of the sort's own files: what failed (the spill folder's name, or a file in
// it) and the system's reason, "PATH: REASON" together in what().
class SpillError : public std::runtime_error {
 public:
  SpillError(std::string path, int error);
  const std::string& Path() const { return path_; }
  int Errno() const { return errno_; }
  // The system's text for Errno().
  std::string Reason() const;

 private:
  std::string path_;
  int errno_;
};

class SpillFolder {
 public:
  // Makes the folder in `directory`, first removing from it the folders of ours that no
  // run holds locked; throws SpillError naming `directory` when it cannot.
  SpillFolder(const std::string& directory, TemporaryFiles& temporaries);
  ~SpillFolder();
  SpillFolder(const SpillFolder&) = delete;
  SpillFolder& operator=(const SpillFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Creates the next file, open for writing, and answers its descriptor; `name` gets its
  // name. Throws SpillError.
  int CreateFile(std::string& name);
  // Opens the file `name` for reading; throws SpillError.
  int OpenFile(const std::string& name) const;
  // Unlinks the file `name` and lists it no longer.
  void RemoveFile(const std::string& name);
  // The path of the file `name`.
  std::string FilePath(const std::string& name) const { return path_ + "/" + name; }

 private:
  void Lock();
  // Removes the folder and everything in it.
  void Clear();

  TemporaryFiles& temporaries_;
  std::string path_;
  int fd_ = -1;
  int lock_ = -1;
  size_t next_ = 0;
};

}  // namespace tolvarix
