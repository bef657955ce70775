#pragma once
// Opening the folders a write goes into, following links only as the kernel follows them
// in a shared folder.

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace tolvarix {

// The most links one path may lead through, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

// The kernel's protected_symlinks, protected_regular and protected_fifos rules, applied
// whatever the sysctls say: in a sticky folder that everyone may write to, a link is
// followed, and a file or named pipe that exists is written, only when it belongs to this
// user or to the folder's owner. So another user can neither aim our write at a file of
// ours nor have us write into a file of theirs made first.
bool OwnerIsTrusted(const struct stat& folder, const struct stat& entry);

// The target of the link `name` in `folder`; false with errno set when it cannot be read.
bool ReadLinkAt(int folder, const std::string& name, std::string& target);

// Opens the folder `path` (relative to `at`, which is `base` in messages), following each
// link on the way only as the kernel follows one in a shared folder (OwnerIsTrusted), so
// that another user's link in the middle of the path cannot lead the write elsewhere.
// `hops` counts the links followed. Returns the folder, or -1 with errno set; a link not
// followed is put in `refused` (with errno 0). A folder that may be searched but not listed
// comes as an O_PATH descriptor: it still takes new files, it only cannot be synced or
// cleaned of stale temporaries.
int OpenFolderSafely(int at, std::string_view base, std::string_view path, int& hops,
                     std::string& refused);

// True when `folder` lies in /proc, where a link may name what no path reaches.
bool IsProcFolder(int folder);

}  // namespace tolvarix
