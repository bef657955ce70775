#pragma once
// Where the program's own files live. An installed program (on Linux in a system folder
// such as /usr/bin or under the build's install prefix; on Windows under Program Files)
// keeps them in the running user's configuration folder ($XDG_CONFIG_HOME/tolvarix/,
// default ~/.config/tolvarix/, root included; %APPDATA%\tolvarix\ on Windows), so one
// user's run never changes another's. Only a portable copy (a program folder of the
// user's own outside those places, such as a build tree or an unpacked archive) keeps them
// beside itself, as on the platform the program was designed for. The system's rules are
// in platform/user_config_posix.cpp and platform/user_config_windows.cpp.

#include <functional>
#include <string>
#include <string_view>

namespace tolvarix {

// The running user's configuration folder: $XDG_CONFIG_HOME/tolvarix/ when that variable
// holds an absolute path, otherwise $HOME/.config/tolvarix/ (the password database's home
// when HOME is unset). A folder that belongs to another user (HOME kept by sudo) gives
// way to the password database's home. Ends in "/"; empty when no home can be found.
// On Windows %APPDATA%\tolvarix\ (%USERPROFILE%\AppData\Roaming\ without the variable).
std::string UserConfigFolder();

// The install prefix the program was built for (CMAKE_INSTALL_PREFIX).
std::string_view InstallPrefix();

// True when the program in `programFolder` (ending in "/") is a portable copy: the
// running user owns the folder, and it is neither a system folder (/usr, /bin, /sbin,
// /lib, /opt, /etc, /snap, /app, /nix) nor under `installPrefix`. On Windows: the folder
// exists and lies under neither Program Files folder, the Windows folder nor `installPrefix`.
bool IsPortableCopy(const std::string& programFolder,
                    std::string_view installPrefix = InstallPrefix());

// The file to read: for a portable copy `programFolder` + `name` when a file stands
// there; otherwise the configuration folder's (which may not exist). Empty when no
// configuration folder can be found. `programFolder` ends in "/".
std::string FileToRead(const std::string& programFolder, std::string_view name);

// Whether a file can be created in `folder`.
using FolderWritableCheck = std::function<bool(const std::string& folder)>;
bool IsFolderWritable(const std::string& folder);

// The file to write: beside a portable copy when its folder is writable (by `writable`,
// or IsFolderWritable when empty), otherwise in the configuration folder, which is created with
// its parents as needed. Empty when neither can take the file. Nothing is ever placed in
// a folder the running user does not own.
std::string FileToWrite(const std::string& programFolder, std::string_view name,
                        const FolderWritableCheck& writable = {});

}  // namespace tolvarix
