#pragma once
// The command line's front end: reports on stdout, warnings and progress on stderr.

#include <chrono>
#include <cstdint>
#include <string>

#include "common/message_host.h"
#include "tidy/frame_host.h"

namespace tolvarix {

class CliHost : public FrameHost, public IMessageHost {
 public:
  explicit CliHost(bool showProgress) : showProgress_(showProgress) {}
  ~CliHost() override;

  // FrameHost
  void ShowInfo(std::string_view text) override;
  void ShowFailure(std::string_view text) override;
  void Yield(const Progress& where) override;
  void SourceSkipped(std::string_view path, ReadStatus why) override;
  void ExclusionFileUnread(std::string_view path, ReadStatus why) override;
  // Every failed piece is named on stderr.
  size_t FailuresListed() const override { return SIZE_MAX; }

  // IMessageHost
  void ShowInfo(std::string_view text, std::string_view caption) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;

 private:
  void ClearProgressLine();

  bool showProgress_;
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace tolvarix
