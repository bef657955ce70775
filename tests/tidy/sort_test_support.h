#pragma once
// Shared pieces of the sorting operations' tests: a recording front end, list helpers
// and the frame's inputs.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "common/pub.h"
#include "support/recording_frame_host.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"
#include "tidy/list/gather_sources.h"

namespace tolvarix::testing {

// A path as the removed-lines file's detail column holds it: a backslash (Windows' folder
// separator) is doubled there.
inline std::string AsDetail(std::string_view path) {
  std::string detail;
  for (const char c : path) detail += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return detail;
}

inline AddressList ListOf(const std::vector<std::string>& entries) {
  AddressList list;
  for (const auto& e : entries) list.Append(e);
  return list;
}

// The partition sort step by step on one thread, recursing into both ranges without a depth
// limit: the order the real sort must give. `compare(a, b)` orders the items at positions a
// and b, `swap(a, b)` exchanges them.
template <class Compare, class Swap>
void PlainPartitionSort(std::ptrdiff_t l, std::ptrdiff_t r, const Compare& compare,
                        const Swap& swap) {
  std::ptrdiff_t i = l, j = r, p = l + (r - l) / 2;
  do {
    while (compare(i, p) < 0) ++i;
    while (compare(j, p) > 0) --j;
    if (i <= j) {
      swap(i, j);
      if (p == i) {
        p = j;
      } else if (p == j) {
        p = i;
      }
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) PlainPartitionSort(l, j, compare, swap);
  if (i < r) PlainPartitionSort(i, r, compare, swap);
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
  OperationFixture() { RegisterMainWindowTexts(texts, TestContext().locale.Page()); }

  FrameInputs InputsFor(const std::vector<std::string>& entries) {
    std::string source = dir.Write("in.txt", FileText(entries));
    FrameInputs in{TestContext()};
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
