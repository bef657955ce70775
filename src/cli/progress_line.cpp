/*
 * Redraws a one-line progress display from a painter thread while the work runs. Set only stores
 * the stage and numbers; Run, started by the constructor, turns them into text at each interval.
 * One mutex guards these values, the drawing and shownWidth_, so a message printed under the lock
 * that Clear returns cannot mix with a redraw.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/text_source.h"

namespace tolvarix {

namespace {
// A run shorter than this shows no progress at all, so quick runs do not flicker.
constexpr auto kFirstDelay = std::chrono::milliseconds(300);
constexpr auto kInterval = std::chrono::milliseconds(150);
}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool escapes, std::string fraction)
    : stream_(stream),
      escapes_(escapes),
      fraction_(std::move(fraction)),
      painter_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

ProgressLine::~ProgressLine() {
  painter_.request_stop();
  // Joined before the mutex is taken: the painter needs it to leave its wait, so joining under the
  // lock would hang. After the join no redraw can follow the clearing.
  painter_.join();
  std::lock_guard lock(mutex_);
  ClearLocked();
}

void ProgressLine::Set(std::string_view stage, size_t done, size_t total) {
  std::lock_guard lock(mutex_);
  stage_.assign(stage);
  done_ = done;
  total_ = total;
}

// Set locks the same non-recursive mutex, so the thread that holds the returned lock must release
// it before calling Set.
std::unique_lock<std::mutex> ProgressLine::Clear() {
  std::unique_lock lock(mutex_);
  ClearLocked();
  return lock;
}

void ProgressLine::ClearLocked() {
  if (shownWidth_ == 0) return;
  if (escapes_) {
    std::fputs("\r\033[K", stream_);
  } else {
    std::fprintf(stream_, "\r%*s\r", static_cast<int>(shownWidth_), "");
  }
  std::fflush(stream_);
  shownWidth_ = 0;
}

std::string ProgressLine::Text(std::string_view stage, size_t done, size_t total, unsigned step,
                               std::string_view fraction) {
  static constexpr char kSpinner[] = {'|', '/', '-', '\\'};
  std::string text(stage);
  if (total > 0) {
    text += " " + FillIn(fraction, {std::to_string(done), std::to_string(total),
                                    std::to_string(done * 100 / total)});
  } else if (done > 0) {
    text += " " + std::to_string(done);
  }
  text += ' ';
  text += kSpinner[step % 4];
  return text;
}

void ProgressLine::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const auto stopped = [&] { return stop.stop_requested(); };
  // Nothing notifies wake_: a wait ends early only on a stop request, and then returns true.
  if (wake_.wait_for(lock, stop, kFirstDelay, stopped)) return;
  for (unsigned step = 0; !stop.stop_requested(); ++step) {
    if (!stage_.empty()) {
      const std::string text = Text(stage_, done_, total_, step, fraction_);
      if (escapes_) {
        std::fprintf(stream_, "\r\033[K%s", text.c_str());
      } else {
        // Blanks cover what a longer line before left.
        const int pad = shownWidth_ > text.size() ? static_cast<int>(shownWidth_ - text.size()) : 0;
        std::fprintf(stream_, "\r%s%*s", text.c_str(), pad, "");
      }
      std::fflush(stream_);
      // Without escapes the widest line so far is kept: after 20 characters, a line of 15 gets 5
      // blanks and the width stays 20.
      shownWidth_ = escapes_ ? text.size() : std::max(text.size(), shownWidth_);
    }
    if (wake_.wait_for(lock, stop, kInterval, stopped)) return;
  }
}

}  // namespace tolvarix
