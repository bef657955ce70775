#pragma once
// The output path chosen in the save dialog always names a ".txt" file.

#include <string>
#include <string_view>

namespace tolvarix {

// Replaces the extension (from the last "." after the last "\", ":" or "/") by ".txt",
// or appends ".txt" when there is none. A dot inside a folder name is left alone.
std::string ForceTxtExtension(std::string_view path);

}  // namespace tolvarix
