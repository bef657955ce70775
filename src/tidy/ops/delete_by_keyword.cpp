/*
 * Drops entries that contain one of a set of keywords, comparing folded text on both sides. The
 * keyword text is folded once and then split, while each entry is folded as it is tested. The same
 * test serves a list in memory and a rule over streamed entries; in both, the mark carries the
 * keyword's number from the judging step to the step that lists the dropped entry.
 */
#include "tidy/ops/delete_by_keyword.h"

#include <cstring>

#include "common/byte_scan.h"
#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/operations.h"
#include "tidy/sort/remove_marked.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

std::string NormaliseKeywords(std::string_view text) { return Fold(Trim(text)); }

// Splits at commas and line ends, trimming each piece and dropping blank ones: "a, b c,,d" gives
// "a", "b c" and "d", so a blank inside a keyword is kept.
std::vector<std::string> SplitKeywords(std::string_view normalised) {
  std::vector<std::string> keywords;
  size_t start = 0;
  while (start <= normalised.size()) {
    size_t end = normalised.find_first_of(",\r\n", start);
    if (end == std::string_view::npos) end = normalised.size();
    std::string_view piece = Trim(normalised.substr(start, end - start));
    if (!piece.empty()) keywords.emplace_back(piece);
    // After the last piece, end is the text's size, so start passes it and the loop stops.
    start = end + 1;
  }
  return keywords;
}

// Returns the first match in keyword order, not by place in the entry: "ab-cd" with keywords "cd",
// "ab" gives 0. A blank entry matches nothing.
size_t FirstKeyword(std::string_view entry, std::span<const std::string> keywords) {
  const std::string_view trimmed = Trim(entry);
  if (trimmed.empty() || keywords.empty()) return std::string_view::npos;
  // Addresses are short: fold into a stack buffer, the rare long entry into a string;
  // the padding after the folded text lets the search read sixteen bytes at a time.
  char small[256 + kScanPad];
  std::string large;
  char* folded = small;
  // 256 bytes still fit the stack buffer; 257 go to the string, which is sized with the same
  // padding.
  if (trimmed.size() > 256) {
    large.resize(trimmed.size() + kScanPad);
    folded = large.data();
  }
  // The search below uses the trimmed size as the folded length, so folding must keep the byte
  // count.
  FoldInto(trimmed, folded);
  std::memset(folded + trimmed.size(), 0, kScanPad);
  for (size_t k = 0; k < keywords.size(); ++k) {
    if (ContainsPadded(folded, trimmed.size(), keywords[k])) return k;
  }
  return std::string_view::npos;
}

size_t RemoveByKeywords(AddressList& list, std::span<const std::string> keywords, FrameHost& host,
                        RemovedSink* removed) {
  const size_t n = list.Count();
  auto entries = list.Entries();
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  RemoveMarked(
      list, "deleting", host, pool,
      [&](size_t begin, size_t end, RemovalMark* marked) {
        for (size_t i = begin; i < end; ++i) {
          const size_t k = FirstKeyword(entries[i].View(), keywords);
          // Mark 0 means keep, so keyword 0 is stored as 1 and the removal callback subtracts 1 to
          // find it again.
          marked[i] = k == std::string_view::npos ? 0 : static_cast<RemovalMark>(k + 1);
        }
      },
      [&](std::string_view entry, RemovalMark mark) {
        if (removed) removed->Removed(entry, kRemovedKeyword, keywords[mark - 1]);
      });
  // RemoveMarked shrinks the list, so the difference from the starting count is the number
  // removed.
  return n - list.Count();
}

namespace {

// An entry that holds a keyword is dropped, its mark the keyword's number from 1.
class KeywordRule final : public StreamRule {
 public:
  KeywordRule(std::span<const std::string> keywords, FrameHost& host, std::string_view normalised,
              RemovedFile& removed)
      : keywords_(keywords), host_(host), normalised_(normalised), removed_(removed) {}

  void Mark(std::span<const AddressList::Entry> entries, RemovalMark* marked) override {
    for (size_t i = 0; i < entries.size(); ++i) {
      const size_t k = FirstKeyword(entries[i].View(), keywords_);
      marked[i] = k == std::string_view::npos ? 0 : static_cast<RemovalMark>(k + 1);
    }
  }
  void Dropped(std::span<const AddressList::Entry> entries, const RemovalMark* marks) override {
    ForEachDropped(entries, marks, [&](std::string_view entry, RemovalMark mark) {
      // Only dropped entries come here, so the mark is at least 1 and the index stays in range.
      removed_.Removed(entry, kRemovedKeyword, keywords_[mark - 1]);
    });
  }
  void AfterReading(const StreamCounts& counts) override {
    host_.KeywordsNormalised(normalised_);
    YieldOverPositions(host_, "deleting", counts.input, false);
    removed_.Prepare();
  }

 private:
  // The keywords and the normalised text are views of strings owned by the caller, which must
  // outlive the rule.
  std::span<const std::string> keywords_;
  FrameHost& host_;
  std::string_view normalised_;
  RemovedFile& removed_;
};

}  // namespace

OperationResult DeleteByKeywordOutput(const FrameInputs& inputs, std::string_view keywordText,
                                      const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    // Declared before the rule, and so destroyed after it, because the rule refers to this string
    // and to the keywords split from it.
    const std::string normalised = NormaliseKeywords(keywordText);
    const std::vector<std::string> keywords = SplitKeywords(normalised);
    RemovedFile removed(frame);
    KeywordRule rule(keywords, host, normalised, removed);
    StreamPlan plan;
    // With no keyword every entry is kept: a plain copy.
    plan.kind = keywords.empty() ? StreamKind::kCopy : StreamKind::kFilter;
    plan.lineEnd = frame.Inputs().lineEnd;
    plan.rule = &rule;
    if (removed.Sink()) plan.removed = &removed;
    // Written even when nothing is left, so no older file stays behind under a report
    // that says 0 entries came out.
    removed.Finish(StreamToOutput(frame, plan));
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
