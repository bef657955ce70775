// Windows' own faults: what only the wide API, its sharing rules, its attributes and its
// names can make fail. Built on Windows only.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_reading.h"
#include "common/platform/files.h"
#include "common/safe_file_writer.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

// The system's own text for `code`, as FormatMessage gives it (without its line end),
// in the run's code page.
std::string SystemText(DWORD code) {
  char* buffer = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text(buffer ? buffer : "", n);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::wstring Wide(const std::string& text) {
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The names in `folder` as the program sees them.
std::set<std::string> Listed(const std::string& folder) {
  std::set<std::string> names;
  EXPECT_TRUE(platform::ListFolderAt(folder, [&](std::string_view name) { names.emplace(name); }));
  return names;
}

std::string ReadBack(const std::string& path) {
  ByteBuffer bytes;
  if (ReadWholeFile(path, bytes) != ReadStatus::kOk) return "<unreadable>";
  return std::string(bytes.data.get(), bytes.size);
}

// The path of `name` in `dir`, the name's bytes as they are (not read by a locale).
std::string In(const TempDir& dir, std::string_view name) {
  return dir.Root().string() + "\\" + std::string(name);
}

// Writes `bytes` to `path`; the error when refused, "" when written.
std::string Refusal(const std::string& path, std::string_view bytes) {
  std::string error;
  return WriteFileSafely(path, bytes, &error) ? std::string() : error;
}

TEST(WindowsFaultTest, NamesWindowsKeepsForDevicesAreRefusedAndNothingIsMade) {
  TempDir dir;
  for (const char* name :
       {"CON", "nul", "aux.txt", "Prn.csv", "COM1.log", "lpt9", "name.", "name ", "ends.in.dot."}) {
    SCOPED_TRACE(name);
    const std::string error = Refusal(In(dir, name), "a@example.com\r\n");
    EXPECT_NE(error.find(SystemText(ERROR_INVALID_NAME)), std::string::npos) << error;
  }
  // Names that merely begin like one are ordinary.
  for (const char* name : {"console.txt", "com10.txt", "nul1", "auxiliary"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Refusal(In(dir, name), "a@example.com\r\n"), "");
  }
  EXPECT_EQ(Listed(dir.Root().string()),
            (std::set<std::string>{"console.txt", "com10.txt", "nul1", "auxiliary"}));
}

// The targets the system would not let the replace through: the write is refused before a
// byte is written, with the system's reason, and the old file and its folder stay as they
// were.
TEST(WindowsFaultTest, ReadOnlyOrHeldTargetIsRefusedWithTheSystemsReasonAndKept) {
  struct Case {
    const char* what;
    DWORD attributes;  // given to the target
    DWORD share;       // another program's open of it, 0 for none
    DWORD error;       // whose text the refusal carries
  };
  const std::vector<Case> cases = {
      {"read-only attribute", FILE_ATTRIBUTE_READONLY, 0, ERROR_ACCESS_DENIED},
      {"open for reading, sharing reads only", FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ,
       ERROR_SHARING_VIOLATION},
      {"open, sharing nothing", FILE_ATTRIBUTE_NORMAL, 1, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string target = dir.Write("list.txt", "old@example.com\r\n");
    const std::wstring wide = Wide(target);
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), c.attributes));
    HANDLE other = INVALID_HANDLE_VALUE;
    if (c.share != 0) {
      other = ::CreateFileW(wide.c_str(), GENERIC_READ, c.share == 1 ? 0 : c.share, nullptr,
                            OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(other, INVALID_HANDLE_VALUE);
    }
    const std::string error = Refusal(target, "new@example.com\r\n");
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    EXPECT_NE(error.find(SystemText(c.error)), std::string::npos) << error;
    EXPECT_EQ(ReadBack(target), "old@example.com\r\n");
    EXPECT_EQ(Listed(dir.Root().string()), std::set<std::string>{"list.txt"});
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(WindowsFaultTest, PathLongerThanMaxPathIsWrittenReadAndReplaced) {
  TempDir dir;
  std::string folder = dir.Root().string();
  for (char c = 'a'; folder.size() < 300; ++c) {
    folder += "\\" + std::string(50, c);
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + Wide(folder)).c_str(), nullptr)) << folder;
  }
  const std::string target = folder + "\\list.txt";
  ASSERT_GT(target.size(), size_t{MAX_PATH});
  EXPECT_EQ(Refusal(target, "first@example.com\r\n"), "");
  EXPECT_EQ(ReadBack(target), "first@example.com\r\n");
  EXPECT_EQ(Refusal(target, "second@example.com\r\n"), "");
  EXPECT_EQ(ReadBack(target), "second@example.com\r\n");
  EXPECT_EQ(Listed(folder), std::set<std::string>{"list.txt"});
  platform::FileStatus status;
  ASSERT_TRUE(platform::StatusOf(target, status));
  EXPECT_TRUE(status.IsRegular());
  EXPECT_EQ(status.size, std::string_view("second@example.com\r\n").size());
}

// A name is text in the run's code page: one the page can spell goes through the wide API
// and back unchanged; one it cannot (Thai letters in 1252 or 936) is never listed under the
// look-alike the page would make of it, and that look-alike ("?") names no file.
TEST(WindowsFaultTest, NamesOutsideTheCodePageAreNeverTakenForLookAlikes) {
  TempDir dir;
  std::string spelled;
  switch (::GetACP()) {
    case 936:
      spelled = "\xD6\xD0\xCE\xC4.txt";  // 中文
      break;
    case CP_UTF8:
      spelled = "\xC3\xA9mile.txt";
      break;
    default:
      spelled = "\xE9mile.txt";  // émile in 1252
  }
  const std::string path = In(dir, spelled);
  EXPECT_EQ(Refusal(path, "a@example.com\r\n"), "");
  EXPECT_EQ(ReadBack(path), "a@example.com\r\n");
  const std::wstring thai = dir.Root().wstring() + L"\\\x0E01\x0E02.txt";
  const HANDLE made =
      ::CreateFileW(thai.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);
  std::set<std::string> expected = {spelled};
  if (::GetACP() == CP_UTF8) expected.insert("\xE0\xB8\x81\xE0\xB8\x82.txt");
  EXPECT_EQ(Listed(dir.Root().string()), expected);
  if (::GetACP() != CP_UTF8) {
    const std::string error = Refusal(In(dir, "??.txt"), "b@example.com\r\n");
    EXPECT_NE(error.find(SystemText(ERROR_INVALID_NAME)), std::string::npos) << error;
    EXPECT_EQ(ReadBack(In(dir, "??.txt")), "<unreadable>");
  }
}

// A temporary that no writer holds open is stale and goes with the next write to its
// target; one a live writer holds stays, whatever process id its name carries.
TEST(WindowsFaultTest, StaleTemporariesAreToldByTheirOpenHandleNotTheirProcessId) {
  TempDir dir;
  dir.Write("list.txt", "old@example.com\r\n");
  const std::string ownPid = std::to_string(::GetCurrentProcessId() + 1);
  const std::string stale = ".list.txt.tmp-" + ownPid + "-0000abcd";
  const std::string live = ".list.txt.tmp-" + ownPid + "-0000beef";
  dir.Write(stale, "left by a writer killed outright");
  const HANDLE held =
      ::CreateFileW(Wide(dir.Write(live, "a writer at work")).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Refusal(In(dir, "list.txt"), "new@example.com\r\n"), "");
  EXPECT_EQ(Listed(dir.Root().string()), (std::set<std::string>{"list.txt", live}));
  ::CloseHandle(held);
  EXPECT_EQ(ReadBack(In(dir, "list.txt")), "new@example.com\r\n");
}

}  // namespace
}  // namespace tolvarix
