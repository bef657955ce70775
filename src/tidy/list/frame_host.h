#pragma once
// What an operation needs of its front end: the message box, the busy panel, the yield
// of long loops, and notes the window ignores but the command line prints.

#include <cstddef>
#include <string_view>

#include "common/file_reading.h"

namespace tolvarix {

// Where a long loop stands, for the yield; the window ignores it, the command line shows it.
struct Progress {
  std::string_view stage;  // "reading", "grouping", ...
  size_t done = 0;
  size_t total = 0;
};

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual void ShowInfo(std::string_view text) = 0;
  // A refused input or a failure shown in place of the report; the window shows it like
  // any message, the command line on stderr.
  virtual void ShowFailure(std::string_view text) { ShowInfo(text); }
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // Called before entries 0, 2000, 4000 ... of the long loops: handle pending events.
  virtual void Yield(const Progress& /*where*/) {}
  // Where a step that never yields stands (a sort, a write); not a yield, so the window
  // runs nothing meanwhile and ignores it. Total 0 when there is no fraction.
  virtual void ShowProgress(const Progress& /*where*/) {}
  // A listed source that cannot be read: skipped, or the end of the run under
  // stopOnUnreadable. The window names it in its report's details.
  virtual void SourceSkipped(std::string_view /*path*/, ReadFailure /*why*/) {}
  // A source whose read failed at `line` (an errno value `error`), after some of it was
  // read: dropped whole, or the end of the run under stopOnUnreadable.
  virtual void SourceFailedAt(std::string_view path, size_t /*line*/, int /*error*/) {
    SourceSkipped(path, ReadStatus::kUnreadable);
  }
  // The exclusion file could not be read, so nothing is excluded; named like a source.
  virtual void ExclusionFileUnread(std::string_view /*path*/, ReadFailure /*why*/) {}
  // An output that could not be written, with the safe write's reason (in the C
  // library's character set); the report names it as well.
  virtual void OutputFailed(std::string_view /*path*/, std::string_view /*reason*/) {}
  // A source or exclusion file ended at a NUL byte in line `line` (from 1), as a UTF-16
  // or binary file does: nothing after it was read. The window says nothing.
  virtual void ListCutAtNul(std::string_view /*path*/, size_t /*line*/) {}
  // A source that is not text of the code page `page` (its name), from line `line` (from
  // 1) on; its lines are read as bytes all the same. Said once per source.
  virtual void SourceNotInCodePage(std::string_view /*path*/, size_t /*line*/,
                                   std::string_view /*page*/) {}
  // How many failed outputs the save-failure message lists before it only counts the
  // rest: the window's box must fit on the screen.
  virtual size_t FailuresListed() const { return 10; }
  // Deletion by keyword puts the normalised keyword text back into its box.
  virtual void KeywordsNormalised(std::string_view /*text*/) {}
};

// The yields of every loop fall on multiples of this many entries.
inline constexpr size_t kYieldInterval = 2000;

}  // namespace tolvarix
