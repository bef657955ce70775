#pragma once
// Shared pieces of the sorting operations' tests: a recording front end, list helpers
// and the frame's inputs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "address_list.h"
#include "default_texts.h"
#include "frame_host.h"
#include "gather_sources.h"
#include "operation_frame.h"
#include "pub.h"
#include "te_language.h"
#include "temp_dir.h"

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

  std::vector<std::string> shown;
  std::vector<bool> busyWhenShown;
  std::vector<size_t> yields;
  std::vector<std::string> stages;
  bool busy = false;
  int begins = 0;
};

inline AddressList ListOf(const std::vector<std::string>& entries) {
  AddressList list;
  for (const auto& e : entries) list.Append(e);
  return list;
}

inline std::vector<std::string> EntriesOf(const AddressList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

// The address file text of `entries`: each followed by CR LF.
inline std::string FileText(const std::vector<std::string>& entries) {
  std::string text;
  for (const auto& e : entries) text += e + "\r\n";
  return text;
}

// A temp folder, the default texts and a recording host, with one source file.
class OperationFixture : public ::testing::Test {
 protected:
  OperationFixture() { RegisterMainWindowTexts(texts, Pub.Locale().Page()); }

  FrameInputs InputsFor(const std::vector<std::string>& entries) {
    std::string source = dir.Write("in.txt", FileText(entries));
    FrameInputs in;
    in.sourceText = source;
    in.sourceLines = {source};
    in.outPath = dir.Path("out.txt");
    return in;
  }
  std::string Output() const { return TempDir::Read(dir.Path("out.txt")); }

  TempDir dir;
  TeLanguage texts;
  RecordingHost host;
};

}  // namespace tolvarix::testing
