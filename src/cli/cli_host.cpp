#include "cli/cli_host.h"

#include <cstdio>

#include "cli/terminal_text.h"

namespace tolvarix {

namespace {

void PutLine(std::FILE* stream, std::string_view text) {
  PutText(stream, std::string(text) + '\n');
}

}  // namespace

CliHost::CliHost(const CliHostSettings& settings) : settings_(settings) {
  if (settings_.progress) progress_.emplace(stderr, settings_.escapes);
}

void CliHost::ShowInfo(std::string_view text) {
  // The report is the system's own text, exactly; only its stream changes.
  std::unique_lock<std::mutex> above;
  if (progress_) above = progress_->Clear();
  PutLine(settings_.reportOnStderr ? stderr : stdout, text);
}

void CliHost::ShowFailure(std::string_view text) { Say(text); }

void CliHost::Say(std::string_view text) {
  std::unique_lock<std::mutex> above;
  if (progress_) above = progress_->Clear();
  std::string lines;
  for (;;) {
    const size_t end = text.find('\n');
    lines += "tolvarix-cli: ";
    lines += text.substr(0, end);
    lines += '\n';
    if (end == std::string_view::npos || end + 1 == text.size()) break;
    text.remove_prefix(end + 1);
  }
  PutText(stderr, lines);
}

void CliHost::ShowInfo(std::string_view text, std::string_view /*caption*/) { ShowInfo(text); }

bool CliHost::AskYesNo(std::string_view /*text*/, std::string_view /*caption*/) { return false; }

void CliHost::Yield(const Progress& where) {
  if (progress_) progress_->Set(where.stage, where.done, where.total);
}

void CliHost::ShowProgress(const Progress& where) { Yield(where); }

void CliHost::SourceSkipped(std::string_view path, ReadStatus why) {
  const std::string reason = DescribeReadFailure(std::string(path), why);
  if (settings_.skipUnreadable) {
    Say("warning: skipped source '" + std::string(path) + "': " + reason);
  } else {
    Say("cannot read source '" + std::string(path) + "': " + reason);
  }
}

void CliHost::ExclusionFileUnread(std::string_view path, ReadStatus why) {
  const std::string reason = DescribeReadFailure(std::string(path), why);
  if (settings_.skipUnreadable) {
    Say("warning: exclusion file '" + std::string(path) + "' not read: " + reason +
        "; its addresses are not excluded");
  } else {
    Say("cannot read exclusion file '" + std::string(path) + "': " + reason);
  }
}

void CliHost::ListCutAtNul(std::string_view path, size_t line) {
  Say("warning: '" + std::string(path) + "' ends at a NUL byte in line " + std::to_string(line) +
      "; nothing after it is read (is it a UTF-16 or binary file?)");
}

}  // namespace tolvarix
