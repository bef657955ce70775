#pragma once
// The command line's front end: the report on stdout (stderr when the addresses go to
// stdout, nowhere under -q), warnings and failures on stderr, each line after
// "tolvarix-cli: ", and the progress line on a terminal, all in the words of the run's
// table.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/progress_line.h"
#include "common/message_host.h"
#include "common/text_source.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

struct CliHostSettings {
  bool progress = false;        // stderr is a terminal and -q was not given
  bool escapes = true;          // the terminal understands them (TERM is not "dumb")
  bool reportOnStderr = false;  // -o - or --removed -: stdout holds nothing else
  bool skipUnreadable = false;  // an unreadable input is a warning, not a failure
  bool quiet = false;           // -q: no report line on success
};

class CliHost : public FrameHost, public IMessageHost {
 public:
  // `texts` must outlive the host.
  CliHost(const CliHostSettings& settings, const ITextSource& texts);

  // FrameHost
  void ShowInfo(std::string_view text) override;
  void ShowFailure(std::string_view text) override;
  void Yield(const Progress& where) override;
  void ShowProgress(const Progress& where) override;
  void SourceSkipped(std::string_view path, ReadFailure why) override;
  void SourceFailedAt(std::string_view path, size_t line, int error) override;
  void ExclusionFileUnread(std::string_view path, ReadFailure why) override;
  void ListCutAtNul(std::string_view path, size_t line) override;
  void SourceNotInCodePage(std::string_view path, size_t line, std::string_view page) override;
  // Every failed piece is named on stderr.
  size_t FailuresListed() const override { return SIZE_MAX; }

  // IMessageHost
  void ShowInfo(std::string_view text, std::string_view caption) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;

  // Prints every line of `text` on stderr after "tolvarix-cli: ".
  void Say(std::string_view text);
  // The table's text of `key` with %1, %2 ... filled in.
  std::string Text(std::string_view key, std::initializer_list<std::string_view> args = {}) const;

 private:
  // Why `path` was not read, in the table's words.
  // Why a read failed, in the command line's texts, with the system's reason beside it.
  std::string ReadReason(std::string_view path, ReadFailure why) const;

  CliHostSettings settings_;
  const ITextSource& texts_;
  std::string stage_;      // the stage last shown, as the core names it
  std::string stageText_;  // and in the table's words
  std::optional<ProgressLine> progress_;
};

}  // namespace tolvarix
