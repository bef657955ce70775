// The line rule: the whole-file reader gives the entries of a plain byte walk, and the
// chunked line cutter, fed chunks of random sizes, gives exactly the same, counted, cut,
// or taken whole and cut in pieces at line borders; a clean chunk's verbatim bytes are
// its entries' written form; all three name the same line for a NUL that ends the text.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tidy/list/address_file.h"
#include "tidy/list/line_cutter.h"

using namespace tolvarix;

namespace {

// The rule written as plainly as it can be: the text ends at its first NUL (`nulLine` is
// the line it stands in, from 1, or 0), a line ends at CR LF, LF or CR, and a last line
// without a line end is an entry.
std::vector<std::string> PlainWalk(std::string_view text, bool skipBom, size_t& nulLine) {
  if (skipBom && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  nulLine = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      nulLine = lines.size() + 1;
      break;
    }
    if (c != '\r' && c != '\n') {
      line += c;
      open = true;
      continue;
    }
    lines.push_back(line);
    line.clear();
    open = false;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const bool skipBom = selector & 1;
  const bool countVerbatim = (selector & 6) == 2;
  const bool inPieces = (selector & 4) != 0;
  // Chunk sizes from 1 to twice the selector's, drawn from a small generator it seeds.
  const size_t most = 2 * ((selector >> 3) + 1u);
  std::uint32_t state = selector * 2654435761u + static_cast<std::uint32_t>(text.size());
  auto nextChunk = [&] {
    state = state * 1664525u + 1013904223u;
    return 1 + (state >> 16) % most;
  };

  AddressList whole;
  size_t nulLine = 0;
  LoadAddressText(whole, text, skipBom, &nulLine);
  size_t plainNulLine = 0;
  const std::vector<std::string> plain = PlainWalk(text, skipBom, plainNulLine);
  FUZZ_CHECK(plain.size() == whole.Count());
  for (size_t i = 0; i < plain.size(); ++i) FUZZ_CHECK(plain[i] == whole[i]);
  FUZZ_CHECK(plainNulLine == nulLine);

  LineCutter cutter(skipBom);
  std::vector<std::string> got;
  std::vector<AddressList::Entry> entries;
  for (size_t at = 0, chunk = nextChunk(); at < text.size() && !cutter.Ended();
       at += chunk, chunk = nextChunk()) {
    entries.clear();
    if (inPieces) {
      const std::string_view lines = cutter.Take(text.substr(at, chunk), entries);
      FUZZ_CHECK(entries.size() <= 1);
      for (const auto& e : entries) got.emplace_back(e.View());
      std::vector<AddressList::Entry> inOne, pieces;
      CutLines(lines, inOne);
      // Three pieces, their borders where the selector's bits put them.
      size_t from = 0;
      for (size_t k = 1; k <= 3; ++k) {
        const size_t to = k == 3 ? lines.size()
                                 : NextLineBorder(lines, std::max(from, lines.size() * k / 3 +
                                                                            ((selector >> k) & 1)));
        FUZZ_CHECK(to >= from && to <= lines.size());
        CutLines(lines.substr(from, to - from), pieces);
        from = to;
      }
      FUZZ_CHECK(pieces.size() == inOne.size());
      for (size_t i = 0; i < inOne.size(); ++i) {
        FUZZ_CHECK(pieces[i].View() == inOne[i].View());
        got.emplace_back(inOne[i].View());
      }
      continue;
    }
    const LineCutter::Cut cut = cutter.Feed(text.substr(at, chunk), entries, countVerbatim);
    FUZZ_CHECK(cut.joined <= entries.size());
    for (const auto& e : entries) got.emplace_back(e.View());
    if (cut.counted > 0) {
      // The counted lines are only in the verbatim bytes.
      FUZZ_CHECK(cut.clean && entries.size() == cut.joined);
      size_t lines = 0;
      for (size_t from = 0; from < cut.verbatim.size(); ++lines) {
        const size_t end = cut.verbatim.find("\r\n", from);
        FUZZ_CHECK(end != std::string_view::npos);
        got.emplace_back(cut.verbatim.substr(from, end - from));
        from = end + 2;
      }
      FUZZ_CHECK(lines == cut.counted);
    } else if (cut.clean) {
      std::string form;
      for (size_t i = cut.joined; i < entries.size(); ++i) {
        form.append(entries[i].View()).append("\r\n");
      }
      FUZZ_CHECK(form == cut.verbatim);
    }
  }
  entries.clear();
  cutter.Finish(entries);
  for (const auto& e : entries) got.emplace_back(e.View());

  FUZZ_CHECK(got.size() == whole.Count());
  for (size_t i = 0; i < got.size(); ++i) FUZZ_CHECK(got[i] == whole[i]);
  // Both name the same line for the NUL that ends the text.
  FUZZ_CHECK(cutter.Ended() == (nulLine != 0));
  if (cutter.Ended()) FUZZ_CHECK(nulLine == got.size() + (cutter.NulStartsLine() ? 1 : 0));
  return 0;
}
