#include "cli/cli_host.h"

#include <cstdio>

namespace tolvarix {

CliHost::~CliHost() { ClearProgressLine(); }

void CliHost::ClearProgressLine() {
  if (progressShown_) {
    std::fputs("\r\033[K", stderr);
    progressShown_ = false;
  }
}

void CliHost::ShowInfo(std::string_view text) {
  ClearProgressLine();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void CliHost::ShowFailure(std::string_view text) {
  ClearProgressLine();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void CliHost::ShowInfo(std::string_view text, std::string_view /*caption*/) { ShowInfo(text); }

bool CliHost::AskYesNo(std::string_view /*text*/, std::string_view /*caption*/) { return false; }

void CliHost::Yield(const Progress& where) {
  if (!showProgress_) return;
  auto now = std::chrono::steady_clock::now();
  if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(200)) return;
  lastProgress_ = now;
  if (where.total > 0) {
    std::fprintf(stderr, "\r\033[K%.*s %zu / %zu", static_cast<int>(where.stage.size()),
                 where.stage.data(), where.done, where.total);
  } else {
    std::fprintf(stderr, "\r\033[K%.*s %zu", static_cast<int>(where.stage.size()),
                 where.stage.data(), where.done);
  }
  std::fflush(stderr);
  progressShown_ = true;
}

void CliHost::SourceSkipped(std::string_view path, ReadStatus why) {
  ClearProgressLine();
  const std::string reason = DescribeReadFailure(std::string(path), why);
  std::fprintf(stderr, "tolvarix-cli: warning: skipped source '%.*s': %.*s\n",
               static_cast<int>(path.size()), path.data(), static_cast<int>(reason.size()),
               reason.data());
}

void CliHost::ExclusionFileUnread(std::string_view path, ReadStatus why) {
  ClearProgressLine();
  const std::string reason = DescribeReadFailure(std::string(path), why);
  std::fprintf(
      stderr, "tolvarix-cli: warning: exclusion file '%.*s' not read: %.*s; nothing excluded\n",
      static_cast<int>(path.size()), path.data(), static_cast<int>(reason.size()), reason.data());
}

}  // namespace tolvarix
