#pragma once
// Lists every file below a folder, depth first, in the order the file system returns the
// entries. Hidden files count like any other; links to folders are followed, but never
// into a folder the walk has already been in (by device and inode), so a link to a parent
// cannot loop and a folder reached by several links is listed once, where first met.

#include <functional>
#include <string>
#include <string_view>

namespace tolvarix {

// Calls `add` with the full path of every file below `folder` (the folder joined with
// the entry's name by "/"). A folder that cannot be listed contributes nothing.
void WalkFolder(std::string_view folder, const std::function<void(const std::string&)>& add);

// The folder of a chosen file: its path up to and including the last "/"; empty when
// the path holds none.
std::string FolderOfFile(std::string_view path);

}  // namespace tolvarix
