#pragma once
// A front end for the operations that records what they showed and when they yielded.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tidy/list/frame_host.h"

namespace tolvarix::testing {

class RecordingHost : public FrameHost {
 public:
  void ShowInfo(std::string_view text) override {
    shown.emplace_back(text);
    busyWhenShown.push_back(busy);
  }
  void BeginBusy() override { busy = true, ++begins; }
  void EndBusy() override { busy = false; }
  void Yield(const Progress& where) override {
    yields.push_back(where.done);
    stages.emplace_back(where.stage);
  }

  // The positions yielded at in the stage `stage`, in order.
  std::vector<size_t> YieldsOf(std::string_view stage) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < yields.size(); ++i) {
      if (stages[i] == stage) out.push_back(yields[i]);
    }
    return out;
  }

  void SourceSkipped(std::string_view path, ReadFailure) override { skipped.emplace_back(path); }
  void ListCutAtNul(std::string_view path, size_t line) override {
    cutAtNul.emplace_back(path, line);
  }

  std::vector<std::string> shown, skipped;
  std::vector<std::pair<std::string, size_t>> cutAtNul;
  std::vector<bool> busyWhenShown;
  std::vector<size_t> yields;
  std::vector<std::string> stages;
  bool busy = false;
  int begins = 0;
};

}  // namespace tolvarix::testing
