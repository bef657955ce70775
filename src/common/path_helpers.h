#pragma once
// Small questions about paths: what a path names, where the program lies.

#include <string>
#include <string_view>
#include <utility>

namespace tolvarix {

// True when `path` names something that exists and is not a folder.
bool IsExistingFile(const std::string& path);

// "a/b/c" gives "a/b/" and "c"; "c" gives "" and "c"; "a/" gives "a/" and "".
std::pair<std::string, std::string> SplitFolder(std::string_view path);

// The descriptor of this process that `path` names (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, ...), or -1 when it names none.
int OwnDescriptorOf(std::string_view path);

// The folder holding the running executable, with a trailing separator.
std::string ExecutableFolder();

}  // namespace tolvarix
