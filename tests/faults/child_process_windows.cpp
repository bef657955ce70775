// RunProgram on Windows, by CreateProcessW: the child's standard streams are pipes read on
// threads of their own, so a child that fills one while the test waits on the other cannot
// hang it. Out of line, so that no test includes <windows.h> through child_process.h: its
// macros (CreateFile, Yield, ...) would rename the project's own names.
//
// Arguments, the working folder and the environment are UTF-8 here and UTF-16 for the
// child, which sees them as its wide command line; the bytes it reads and writes are its own.

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include "faults/child_process.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolvarix::testing {

std::wstring WideOfUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int units =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  return wide;
}

// A path the build names from the Unix side (as CMake does under wine) on wine's drive for
// the Unix root, Z:; a Windows path stays as it is.
std::wstring WindowsPathOf(std::string_view path) {
  std::wstring wide = WideOfUtf8(path);
  if (wide.starts_with(L"/")) {
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    wide.insert(0, L"Z:");
  }
  return wide;
}

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// a blank or a quote or is empty; backslashes doubled only before a quote.
void AppendQuotedArgument(std::wstring_view arg, std::wstring& line) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// This process's environment with `overrides` set, as CreateProcessW takes it: NAME=value
// strings sorted by name without regard to case, each ended by a NUL, then one more NUL.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::wstring> entries;
  auto nameOf = [](const std::wstring& e) { return e.substr(0, e.find(L'=', 1)); };
  auto sameName = [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  };
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.emplace_back(e);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : overrides) {
    const std::wstring wideName = WideOfUtf8(name);
    std::erase_if(entries, [&](const std::wstring& e) { return sameName(nameOf(e), wideName); });
    entries.push_back(wideName + L"=" + WideOfUtf8(value));
  }
  std::sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
    const std::wstring na = nameOf(a), nb = nameOf(b);
    return ::CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(),
                                  static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const std::wstring& e : entries) {
    out += e;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

// Closes a handle when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE Get() const { return h_; }
  HANDLE* Put() {
    Close();
    return &h_;
  }
  void Close() {
    if (h_) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// A pipe whose end the child gets is inheritable; the end kept here is not.
bool ChildPipe(OwnedHandle& read, OwnedHandle& write, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(read.Put(), write.Put(), &inherit, 0)) return false;
  return ::SetHandleInformation(childReads ? write.Get() : read.Get(), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const ChildLimits& limits) {
  ChildResult result;
  OwnedHandle outRead, outWrite, errRead, errWrite, inRead, inWrite;
  if (!ChildPipe(outRead, outWrite, false) || !ChildPipe(errRead, errWrite, false)) return result;
  if (limits.input) {
    if (!ChildPipe(inRead, inWrite, true)) return result;
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    *inRead.Put() = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
  }

  const std::wstring path = WindowsPathOf(program);
  std::wstring line;
  AppendQuotedArgument(path, line);
  for (const std::string& a : args) AppendQuotedArgument(WideOfUtf8(a), line);
  std::wstring environment = EnvironmentBlock(limits.env);
  const std::wstring workDir = WindowsPathOf(limits.workDir);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.Get();
  startup.hStdOutput = outWrite.Get();
  startup.hStdError = errWrite.Get();
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                        workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
    return result;
  }
  OwnedHandle process(info.hProcess), thread(info.hThread);
  // Only the child holds its ends now, so the reads below end when it does.
  outWrite.Close();
  errWrite.Close();
  inRead.Close();

  auto drain = [](HANDLE from, std::string& into) {
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(from, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
  };
  std::thread outReader(drain, outRead.Get(), std::ref(result.out));
  std::thread errReader(drain, errRead.Get(), std::ref(result.err));
  std::thread inWriter;
  if (limits.input) {
    // A child that stops reading its input fails this write, which ends it.
    inWriter = std::thread([&] {
      std::string_view rest = *limits.input;
      DWORD put = 0;
      while (!rest.empty() &&
             ::WriteFile(inWrite.Get(), rest.data(),
                         static_cast<DWORD>(std::min<size_t>(rest.size(), 65536)), &put, nullptr)) {
        rest.remove_prefix(put);
      }
      inWrite.Close();
    });
  }

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.timeout).count();
  if (::WaitForSingleObject(process.Get(), static_cast<DWORD>(ms)) == WAIT_TIMEOUT) {
    result.timedOut = true;
    ::TerminateProcess(process.Get(), 1);
    ::WaitForSingleObject(process.Get(), INFINITE);
  }
  if (inWriter.joinable()) inWriter.join();
  outReader.join();
  errReader.join();

  DWORD code = 0;
  if (!result.timedOut && ::GetExitCodeProcess(process.Get(), &code)) {
    result.exitCode = static_cast<int>(code);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  if (::K32GetProcessMemoryInfo(process.Get(), &memory, sizeof memory)) {
    result.peakKb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  return result;
}

}  // namespace tolvarix::testing
