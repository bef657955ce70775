/*
 * Puts the operations' reports, progress and complaints about sources on the terminal. Reports go
 * to stdout or stderr as the settings say; complaints are worded from the text table and go
 * through Say, which prefixes each line and writes to stderr. With progress on, both first call
 * Clear on the progress display and hold the lock it returns until their text is written.
 */
#include "cli/cli_host.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_texts.h"
#include "cli/terminal_text.h"

namespace tolvarix {

namespace {

void PutLine(std::FILE* stream, std::string_view text) {
  PutText(stream, std::string(text) + '\n');
}

}  // namespace

CliHost::CliHost(const CliHostSettings& settings, const ITextSource& texts)
    : settings_(settings), texts_(texts) {
  // Without the progress setting progress_ stays empty, which turns Yield into a no-op.
  if (settings_.progress) progress_.emplace(stderr, settings_.escapes, Text("CliProgressOf"));
}

std::string CliHost::Text(std::string_view key,
                          std::initializer_list<std::string_view> args) const {
  return FillIn(texts_.GetText(key), args);
}

void CliHost::ShowInfo(std::string_view text) {
  // The report is the system's own text, exactly; only its stream changes.
  if (settings_.quiet) return;
  std::unique_lock<std::mutex> above;
  // The lock lasts until the function returns, so it covers the write below.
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
    // A newline at the very end closes the last line instead of opening an empty one: "a\nb\n"
    // gives two prefixed lines. Empty text still gives one line, the bare prefix.
    if (end == std::string_view::npos || end + 1 == text.size()) break;
    text.remove_prefix(end + 1);
  }
  PutText(stderr, lines);
}

void CliHost::ShowInfo(std::string_view text, std::string_view /*caption*/) { ShowInfo(text); }

// Nobody is asked: every question is answered with no.
bool CliHost::AskYesNo(std::string_view /*text*/, std::string_view /*caption*/) { return false; }

void CliHost::Yield(const Progress& where) {
  if (!progress_) return;
  // The stage's text is looked up only when the stage changes; later calls reuse stageText_.
  if (where.stage != stage_) {
    stage_ = where.stage;
    stageText_ = TextOr(texts_, StageKey(stage_), stage_);
  }
  progress_->Set(stageText_, where.done, where.total);
}

void CliHost::ShowProgress(const Progress& where) { Yield(where); }

std::string CliHost::ReadReason(std::string_view path, ReadFailure why) const {
  switch (why.status) {
    case ReadStatus::kMissing:
      return Text("ReadMissing");
    case ReadStatus::kFolder:
      return Text("ReadFolder");
    case ReadStatus::kNotRegular:
      return Text("ReadNotRegular");
    case ReadStatus::kDenied:
      return Text("ReadDenied");
    case ReadStatus::kTooLarge: {
      std::string size, limit;
      // When the sizes cannot be had, the text without them is used.
      if (!TooLargeSizes(std::string(path), size, limit)) return Text("ReadTooLarge");
      return Text("ReadTooLargeSizes", {size, limit});
    }
    case ReadStatus::kOk:
    case ReadStatus::kUnreadable:
      break;
  }
  // An error of 0 carries no system reason, so strerror is left out.
  if (why.error == 0) return Text("ReadUnreadable");
  return Text("ReadUnreadable") + ": " + std::strerror(why.error);
}

void CliHost::SourceSkipped(std::string_view path, ReadFailure why) {
  const std::string reason = ReadReason(path, why);
  // The setting only picks the wording here: skipped or unread.
  Say(Text(settings_.skipUnreadable ? "CliSkippedSource" : "CliUnreadSource", {path, reason}));
}

void CliHost::SourceFailedAt(std::string_view path, size_t line, int error) {
  const std::string at = std::to_string(line);
  const std::string reason = std::strerror(error);
  Say(Text(settings_.skipUnreadable ? "CliSkippedSourceAt" : "CliUnreadSourceAt",
           {path, at, reason}));
}

void CliHost::ExclusionFileUnread(std::string_view path, ReadFailure why) {
  const std::string reason = ReadReason(path, why);
  Say(Text(settings_.skipUnreadable ? "CliSkippedExclusion" : "CliUnreadExclusion",
           {path, reason}));
}

void CliHost::ListCutAtNul(std::string_view path, size_t line) {
  Say(Text("CliListCutAtNul", {path, std::to_string(line)}));
}

void CliHost::SourceNotInCodePage(std::string_view path, size_t line, std::string_view page) {
  Say(Text("CliSourceNotInCodePage", {path, page, std::to_string(line)}));
}

}  // namespace tolvarix
