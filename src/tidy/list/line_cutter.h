#pragma once
// LineCutter: the one place that knows how an address file is cut into entries: the text
// ends at its first NUL, a line ends at CR LF, LF or CR, a last line without a line end is
// an entry, and with the UTF-8 signature option a leading EF BB BF is skipped. The file
// may arrive in chunks: a line may be split across any number of them, a CR LF across
// two. Take leaves a chunk's complete lines uncut, so that pieces of them can be cut on
// several threads (NextLineBorder, CutLines); TakeWhole does the same for a whole file.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/task_group.h"
#include "tidy/list/address_list.h"

namespace tolvarix {

class LineCutter {
 public:
  explicit LineCutter(bool skipUtf8Bom) : skipBom_(skipUtf8Bom), bomPending_(skipUtf8Bom) {}

  // What one Feed gave. The entries point into the chunk or into the cutter and stay
  // valid until the next Feed or Finish.
  struct Cut {
    // 1 when the first entry given was a line begun in an earlier chunk, else 0.
    size_t joined = 0;
    // True when every line after the joined one ended in CR LF within this chunk: then
    // `verbatim` (a part of the chunk) is byte for byte the address file form of those
    // entries, CR LF after each.
    bool clean = false;
    std::string_view verbatim;
    // Lines of `verbatim` counted but not given as entries (see Feed).
    size_t counted = 0;
  };

  // Cuts the next bytes of the file, appending the entries of the lines they complete
  // to `out` (which is not cleared). With `countVerbatim`, a chunk whose lines are
  // already in the written form is only checked and counted: its lines are in `verbatim`
  // and `counted`, not in `out` (a merge needs no more).
  Cut Feed(std::string_view chunk, std::vector<AddressList::Entry>& out,
           bool countVerbatim = false);
  // Like Feed without counting, but the lines that begin and end in this chunk are not cut:
  // they are returned whole, each with its line end, for CutLines. Only the entry of a line
  // begun in an earlier chunk goes to `out`. The bytes stay valid until the next call.
  std::string_view Take(std::string_view chunk, std::vector<AddressList::Entry>& out);
  // The whole file at once, on a cutter given nothing yet: what Take gives, and the last
  // line if it has no line end (else empty). Both are parts of `text`; nothing is held,
  // so Finish has nothing to add. Ended and NulStartsLine tell of a NUL as after Take.
  struct Whole {
    std::string_view lines;
    std::string_view last;
  };
  // With `tasks`, a large text is searched for its NUL in pieces side by side.
  Whole TakeWhole(std::string_view text, IndexedTasks* tasks = nullptr);
  // The end of the file: the last line, if it had no line end.
  void Finish(std::vector<AddressList::Entry>& out);
  // A NUL was met: nothing after it counts, so the caller may stop reading.
  bool Ended() const { return ended_; }
  // The NUL stood at the start of a line (not after the bytes of an entry it cut).
  bool NulStartsLine() const { return nulStartsLine_; }

 private:
  // Cuts off what Feed and Take do alike: the signature, the text after a NUL. False when
  // nothing is left to cut yet.
  bool Open(std::string_view& chunk, bool& fromHead);
  // Drops a leading EF BB BF, when the option asks for it.
  void SkipSignature(std::string_view& text) const;
  // Cuts `text` before its first NUL, if it holds one, and notes where that was.
  void EndAtNul(std::string_view& text, IndexedTasks* tasks = nullptr);
  Cut Body(const char* p, const char* end, std::vector<AddressList::Entry>& out,
           bool countVerbatim);
  // Ends the line begun in an earlier chunk, if [p, end) does; returns where the lines of
  // this chunk begin, or null when the whole of it went on with that line.
  const char* Join(const char* p, const char* end, std::vector<AddressList::Entry>& out, Cut& cut);
  // Keeps what follows the last line end in [p, end) for the next chunk; returns where
  // the complete lines end.
  const char* Hold(const char* p, const char* end);
  std::string& Carry() { return held_[carry_]; }

  bool skipBom_;
  bool bomPending_;  // fewer than three bytes seen yet
  bool ended_ = false;
  bool nulStartsLine_ = false;
  bool pendingCr_ = false;  // the last chunk ended with a CR: an LF next is part of it
  std::string head_;        // the first bytes while the signature is undecided
  // The start of a line that the next chunk goes on with, and the line completed from the
  // previous one, which the entries of the last Feed may still point into.
  std::string held_[2];
  int carry_ = 0;
};

// Lines as Take returns them (each with its line end; a CR at the very end is one): cuts
// them into entries, appended to `out`, and tells whether every line ended in CR LF.
bool CutLines(std::string_view lines, std::vector<AddressList::Entry>& out);

// The number of entries CutLines gives for `lines`.
size_t CountLines(std::string_view lines);
// CutLines into `out`, which CountLines(lines) entries fill; returns the number of lines
// there were, and writes none past the end of `out`.
size_t CutLinesInto(std::string_view lines, std::span<AddressList::Entry> out);

// The first place at or after `at` in such lines where a line begins, or their size: the
// lines can be cut in pieces there and each piece cut on its own.
size_t NextLineBorder(std::string_view lines, size_t at);

}  // namespace tolvarix
