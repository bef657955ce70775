#include "common/platform/temporaries.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "common/platform/windows_api.h"

namespace tolvarix::platform {

// A live writer keeps its temporary file open until it is renamed or removed; that open
// handle is the lock, since no other program can then open the file for itself alone.
void LockTemporary(int) {}

bool IsStaleTemporary(int folder, const std::string& name, int owner) {
  if (owner == OwnProcessId()) return false;
  std::wstring path;
  std::wstring wideName;
  if (!windows::FolderPathOf(folder, path) || !windows::ToWide(name, wideName)) return false;
  path += wideName;
  // Opened for its data with no sharing at all: that fails while any writer holds the file
  // open. (An open for its attributes alone would pass whatever the sharing.)
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

int OwnProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

namespace {

// The clean-up the console's handler runs; set once, before the handler is installed.
std::function<void()>& StopCleanUp() {
  static std::function<void()> cleanUp;
  return cleanUp;
}

BOOL WINAPI OnConsoleStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The system runs the handler on a thread of its own, as the signal thread on Linux.
      static std::atomic<bool> ran{false};
      if (!ran.exchange(true)) StopCleanUp()();
      // Ended as the system's own handler ends a program stopped so, by the status a
      // script sees for Ctrl+C; at once, so that no thread left mid-write holds it up.
      ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void CleanUpOnStop(std::function<void()> cleanUp) {
  if (StopCleanUp()) return;
  StopCleanUp() = std::move(cleanUp);
  ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

}  // namespace tolvarix::platform
