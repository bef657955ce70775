#pragma once
// The system's side of the program's temporary files: the lock a live writer keeps on its
// temporary file, how one left by a writer that no longer runs is told, and the clean-up
// when the program is stopped from outside (Ctrl-C, a kill, a hang-up; on Windows also the
// console window closed).

#include <functional>
#include <string>

namespace tolvarix::platform {

// Locks the temporary file `fd` for as long as it stays open, so that no clean-up takes it
// for stale.
void LockTemporary(int fd);

// Whether the temporary file `name` in the open `folder`, made by process `owner`, was
// left by a writer that no longer runs: on Linux, no process of that id runs here and no
// writer holds its lock (a writer in another PID namespace is known by its lock alone);
// on Windows, no writer holds it open.
bool IsStaleTemporary(int folder, const std::string& name, int owner);

// The id of the running process, as temporary names carry it.
int OwnProcessId();

// From now on a stop from outside runs `cleanUp` on a thread of its own and then ends the
// program as that stop would have (by the same signal on Linux); a file size limit makes
// a write fail instead of killing the program. Call it once at start; `cleanUp` must
// outlive the program. Programs started later get the default handling back.
void CleanUpOnStop(std::function<void()> cleanUp);

}  // namespace tolvarix::platform
