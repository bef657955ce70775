#pragma once
// LineCutter: cuts an address file that arrives in chunks into entries, by exactly the
// rules of the whole-file reader: the text ends at its first NUL, a line ends at CR LF,
// LF or CR, a last line without a line end is an entry, and with the UTF-8 signature
// option a leading EF BB BF is skipped. A line may be split across any number of chunks,
// a CR LF across two.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tidy/address_list.h"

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
  // The end of the file: the last line, if it had no line end.
  void Finish(std::vector<AddressList::Entry>& out);
  // A NUL was met: nothing after it counts, so the caller may stop reading.
  bool Ended() const { return ended_; }

 private:
  Cut Body(const char* p, const char* end, std::vector<AddressList::Entry>& out,
           bool countVerbatim);
  std::string& Carry() { return held_[carry_]; }

  bool skipBom_;
  bool bomPending_;  // fewer than three bytes seen yet
  bool ended_ = false;
  bool pendingCr_ = false;  // the last chunk ended with a CR: an LF next is part of it
  std::string head_;        // the first bytes while the signature is undecided
  // The start of a line that the next chunk goes on with, and the line completed from the
  // previous one, which the entries of the last Feed may still point into.
  std::string held_[2];
  int carry_ = 0;
};

}  // namespace tolvarix
