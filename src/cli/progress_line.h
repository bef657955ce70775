#pragma once
// The progress line the command line keeps at the bottom of a terminal: the stage, a
// count or a fraction where one exists, and a spinner that turns while the work goes on,
// also through steps that report nothing (a sort). A painter thread redraws it a few
// times a second, so the work itself only stores numbers.

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace tolvarix {

class ProgressLine {
 public:
  // `stream` must be a terminal. Without `escapes` (TERM=dumb) the line is overwritten
  // with a carriage return and blanks only. `fraction` words a count of a total, %1 of
  // %2 with %3 per cent.
  ProgressLine(std::FILE* stream, bool escapes, std::string fraction = "%1 of %2 (%3%)");
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Where the work stands; `total` 0 when there is no fraction, `done` 0 when no count.
  void Set(std::string_view stage, size_t done, size_t total);
  // Clears the line so that a message can be printed; the next redraw brings it back.
  // Hold the returned lock while printing.
  std::unique_lock<std::mutex> Clear();

  // The text of the line for a stage, count and total, and the spinner's step.
  static std::string Text(std::string_view stage, size_t done, size_t total, unsigned step,
                          std::string_view fraction = "%1 of %2 (%3%)");

 private:
  void Run(std::stop_token stop);
  void ClearLocked();

  std::FILE* stream_;
  bool escapes_;
  std::string fraction_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::string stage_;
  size_t done_ = 0;
  size_t total_ = 0;
  size_t shownWidth_ = 0;  // 0 when nothing is shown
  std::jthread painter_;   // last: it uses the members above
};

}  // namespace tolvarix
