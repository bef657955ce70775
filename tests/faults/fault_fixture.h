#pragma once
// Small helpers shared by the fault and bad-input tests.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "support/temp_dir.h"

namespace tolvarix::testing {

// The texts the command line reports with under the tests' locale (C.UTF-8: English).
inline constexpr std::string_view kSaveErr = "An error occurred while saving!";
inline constexpr std::string_view kSourceBlank = "The source list is empty!";
inline constexpr std::string_view kOutputBlank = "The output address is empty!";
inline constexpr std::string_view kReportStart = "Done!";

// The command line's stderr without the "tolvarix-cli: " that starts each of its lines.
inline std::string WithoutProgramName(std::string_view err) {
  constexpr std::string_view kName = "tolvarix-cli: ";
  std::string text;
  while (!err.empty()) {
    if (err.starts_with(kName)) err.remove_prefix(kName.size());
    const size_t end = std::min(err.find('\n'), err.size() - 1);
    text += err.substr(0, end + 1);
    err.remove_prefix(end + 1);
  }
  return text;
}

// `count` distinct addresses, LF-terminated, about 26 bytes each.
inline std::string AddressLines(size_t count, std::string_view domain = "example.com") {
  std::string text;
  text.reserve(count * 26);
  for (size_t i = 0; i < count; ++i) {
    text += "user" + std::to_string(100000 + i) + "@" + std::string(domain) + "\n";
  }
  return text;
}

// The names in a folder (not recursive).
inline std::set<std::string> FolderNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// True when a safe-write temporary file (".<name>.tmp-XXXXXXXX") is left in `folder`.
inline bool HasTempFile(const std::filesystem::path& folder) {
  for (const std::string& name : FolderNames(folder)) {
    if (name.starts_with(".") && name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

#ifndef _WIN32
// A plain user for the cases of two users on one machine: created when the tests run as
// root, nothing otherwise (the caller skips).
struct PlainUser {
  uid_t uid;
  gid_t gid;
  std::pair<uid_t, gid_t> Ids() const { return {uid, gid}; }
};

inline std::optional<PlainUser> TestUser() {
  constexpr const char* kName = "tolvarix-test";
  if (::geteuid() != 0) return std::nullopt;
  // Tests run in parallel: another one may be adding the user at this moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (const passwd* pw = ::getpwnam(kName)) return PlainUser{pw->pw_uid, pw->pw_gid};
    if (attempt == 0 || attempt == 10) {
      // A failure may be the other test's adding it first: the next round looks again.
      if (std::system("useradd --system --no-create-home --shell /usr/sbin/nologin "
                      "tolvarix-test >/dev/null 2>&1") != 0) {
        ::usleep(100'000);
      }
    } else {
      ::usleep(100'000);
    }
  }
  return std::nullopt;
}
#endif

// The lines of an address file written with CR LF after every entry.
inline std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "output does not end with CR LF";
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace tolvarix::testing
