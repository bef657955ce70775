/*
 * Deletes the entries that contain a keyword. The keyword text is trimmed, folded and split once,
 * then each entry is folded and searched for every keyword until one is found. The marking runs on
 * a pool and the list is written afterwards.
 */
#include "tidy/delete_by_keyword.h"

#include <cstdint>

#include "common/text_helpers.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/remove_marked.h"

namespace tolvarix {

std::string NormaliseKeywords(std::string_view text) { return Fold(Trim(text)); }

// Commas and line breaks separate keywords; spaces inside one are kept. "ab, cd" gives "ab" and
// "cd", and empty pieces are dropped, since an empty keyword would be found in every entry.
std::vector<std::string> SplitKeywords(std::string_view normalised) {
  std::vector<std::string> keywords;
  size_t start = 0;
  while (start <= normalised.size()) {
    size_t end = normalised.find_first_of(",\r\n", start);
    if (end == std::string_view::npos) end = normalised.size();
    std::string_view piece = Trim(normalised.substr(start, end - start));
    if (!piece.empty()) keywords.emplace_back(piece);
    // A missing separator was replaced by the text's size, so this passes the end and stops the
    // loop.
    start = end + 1;
  }
  return keywords;
}

// Expects keywords that are already folded, because only the entry is folded here. A blank entry
// matches nothing.
bool ContainsKeyword(std::string_view entry, std::span<const std::string> keywords) {
  const std::string_view trimmed = Trim(entry);
  if (trimmed.empty() || keywords.empty()) return false;
  // Addresses are short: fold into a stack buffer, the rare long entry into a string.
  char small[256];
  std::string large;
  char* folded = small;
  // Exactly 256 bytes still fit the stack buffer.
  if (trimmed.size() > sizeof small) {
    large.resize(trimmed.size());
    folded = large.data();
  }
  for (size_t i = 0; i < trimmed.size(); ++i) folded[i] = FoldByte(trimmed[i]);
  const std::string_view text(folded, trimmed.size());
  for (const std::string& keyword : keywords) {
    if (text.find(keyword) != std::string_view::npos) return true;
  }
  return false;
}

size_t RemoveByKeywords(AddressList& list, std::span<const std::string> keywords, FrameHost& host) {
  const size_t n = list.Count();
  auto entries = list.Entries();
  WorkerPool pool(WorkerPool::ThreadsFor(n));
  RemoveMarked(list, "deleting", host, pool, [&](size_t begin, size_t end, std::uint8_t* marked) {
    // Writes only positions in its own range, so ranges can be marked side by side.
    for (size_t i = begin; i < end; ++i) marked[i] = ContainsKeyword(entries[i].View(), keywords);
  });
  // `n` was taken before the removal, so the difference is the number deleted.
  return n - list.Count();
}

OperationResult DeleteByKeywordOutput(const FrameInputs& inputs, std::string_view keywordText,
                                      const ITextSource& texts, FrameHost& host) {
  auto change = [&](AddressList& addresses, OperationFrame& frame) {
    const std::string normalised = NormaliseKeywords(keywordText);
    host.KeywordsNormalised(normalised);
    RemoveByKeywords(addresses, SplitKeywords(normalised), host);
    // Written even when nothing is left, so no older file stays behind
    // under a report that says 0 entries came out.
    frame.WriteOutput(addresses);
  };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
