#include "tidy/list/address_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/huge_pages.h"
#include "common/task_group.h"
#include "tidy/list/entry_writer.h"
#include "tidy/list/line_cutter.h"

namespace tolvarix {
namespace {

// Where the lines are cut in pieces, each beginning where a line begins, so that the lines
// of a piece are exactly the lines of the whole that fall in it, and pieces can be counted
// and cut on several threads.
std::vector<size_t> PieceBorders(std::string_view lines) {
  constexpr size_t kPiece = size_t{8} << 20;
  std::vector<size_t> borders{0};
  for (size_t at = kPiece; at < lines.size();) {
    const size_t border = NextLineBorder(lines, at);
    if (border >= lines.size()) break;
    borders.push_back(border);
    at = border + kPiece;
  }
  borders.push_back(lines.size());
  return borders;
}

// Fills `list` with the complete lines and then the last line of a whole file.
void FillEntries(AddressList& list, const LineCutter::Whole& whole) {
  const std::string_view lines = whole.lines;
  const std::vector<size_t> borders = PieceBorders(lines);
  const size_t pieces = borders.size() - 1;
  auto piece = [&](size_t k) { return lines.substr(borders[k], borders[k + 1] - borders[k]); };
  TaskGroup pool(pieces > 1 ? static_cast<unsigned>(
                                  std::min<size_t>(pieces - 1, TaskGroup::ThreadsFor(lines.size())))
                            : 0);
  // Sized exactly once: regrowing a vector of ten million entries costs more than a count.
  std::vector<size_t> first(pieces + 1, 0);
  pool.ForEach(pieces, [&](size_t k) { first[k + 1] = CountLines(piece(k)); });
  for (size_t k = 0; k < pieces; ++k) first[k + 1] += first[k];
  const size_t complete = first[pieces];
  auto entries = list.ResizeForFill(complete + (whole.last.empty() ? 0 : 1));
  pool.ForEach(pieces, [&](size_t k) {
    const size_t slots = first[k + 1] - first[k];
    // Each piece fills only the slots its count gave it, so the cut and the count must
    // agree on every text; where they did not, the list would be wrong, so stop.
    if (CutLinesInto(piece(k), entries.subspan(first[k], slots)) != slots) std::abort();
  });
  if (!whole.last.empty()) entries[complete] = {whole.last.data(), whole.last.size()};
}

}  // namespace

void LoadAddressText(AddressList& list, ByteBuffer text, bool skipUtf8Bom, size_t* nulLine) {
  if (nulLine) *nulLine = 0;
  list.Clear();
  if (!text.data || text.size == 0) return;
  // Freed as the sort's big arrays are: its pages given back on several threads first.
  char* const data = text.data.release();
  std::shared_ptr<const char[]> block(data, [data, size = text.size](const char*) {
    DiscardBeforeFree(data, size);
    delete[] data;
  });
  // The file is one chunk for the line cutter; its entries point into the block.
  LineCutter cutter(skipUtf8Bom);
  WorkerTasks tasks;
  FillEntries(list, cutter.TakeWhole(std::string_view(block.get(), text.size), &tasks));
  if (nulLine && cutter.Ended()) *nulLine = list.Count() + (cutter.NulStartsLine() ? 1 : 0);
  list.AdoptBlock(std::move(block));
}

void LoadAddressText(AddressList& list, std::string_view text, bool skipUtf8Bom, size_t* nulLine) {
  ByteBuffer copy;
  copy.size = text.size();
  copy.data = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.data.get(), text.data(), text.size());
  LoadAddressText(list, std::move(copy), skipUtf8Bom, nulLine);
}

ReadStatus ReadAddressFile(const std::string& path, AddressList& list, bool skipUtf8Bom,
                           const ReadRules& rules, size_t* nulLine, FailedRead* failed) {
  list.Clear();
  if (nulLine) *nulLine = 0;
  ByteBuffer buffer;
  WorkerTasks pieces;
  ReadStatus status = ReadWholeFile(path, buffer, rules, &pieces, failed);
  if (status == ReadStatus::kOk) LoadAddressText(list, std::move(buffer), skipUtf8Bom, nulLine);
  return status;
}

bool WriteAddressFile(const AddressList& list, const std::string& path, TemporaryFiles* temporaries,
                      std::string* error) {
  return WriteEntryLines(list.Entries(), path, "\r\n", temporaries, nullptr, error);
}

}  // namespace tolvarix
