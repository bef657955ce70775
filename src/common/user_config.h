#pragma once
// Where the program's own files live on Linux. The folder of the executable comes first,
// as on the platform the program was designed for; when the program is installed where
// the user cannot write (/usr/bin, a read-only image), the user's configuration folder
// $XDG_CONFIG_HOME/tolvarix/ (default ~/.config/tolvarix/) takes its place.

#include <functional>
#include <string>
#include <string_view>

namespace tolvarix {

// $XDG_CONFIG_HOME/tolvarix/ when that variable holds an absolute path, otherwise
// $HOME/.config/tolvarix/ (the password database's home when HOME is unset). Ends in
// "/"; empty when no home can be found.
std::string UserConfigFolder();

// The file to read: `programFolder` + `name` when a file stands there, otherwise the
// configuration folder's when one stands there, otherwise the one beside the program
// (which does not exist). `programFolder` ends in "/".
std::string FileToRead(const std::string& programFolder, std::string_view name);

// Whether a file can be created in `folder`.
using FolderWritableCheck = std::function<bool(const std::string& folder)>;
bool IsFolderWritable(const std::string& folder);

// The file to write: beside the program when its folder is writable (by `writable`, or
// access(2) when empty), otherwise in the configuration folder, which is created with
// its parents as needed. Empty when neither can take the file.
std::string FileToWrite(const std::string& programFolder, std::string_view name,
                        const FolderWritableCheck& writable = {});

}  // namespace tolvarix
