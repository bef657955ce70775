#pragma once
// Whether a source's lines are text of the run's code page. Entries are read as bytes
// either way; a source that is not (a GBK file read under a UTF-8 locale) is named once,
// with its first line that is not, so that the user can give its encoding.

#include <cstddef>
#include <span>
#include <string_view>

#include "common/code_page.h"
#include "tidy/list/address_list.h"

namespace tolvarix {

// True when no byte of `bytes` is above 0x7F; a word at a time.
bool AllAsciiBytes(std::string_view bytes);

// True when `text` is made of whole valid characters of `page`.
bool IsTextOfPage(std::string_view text, const CodePage& page);

// The position (from 1) among `entries` of the first that is not text of `page`; 0 when
// all are.
size_t FirstEntryNotOfPage(std::span<const AddressList::Entry> entries, const CodePage& page);

// The same over a source read in chunks: fed every chunk's lines in order, it learns the
// first line that is not text of the page, once. An all-ASCII chunk is looked at once,
// not line by line.
class SourceTextScan {
 public:
  explicit SourceTextScan(const CodePage& page) : page_(page) {}

  // A chunk begins; empty when its lines have no chunk of their own.
  void Chunk(std::string_view bytes);
  // The chunk's next lines, `entries`, from line `firstLine` (from 1); `inChunk` when all
  // their bytes are the chunk's. True when this call found the first bad line.
  bool Lines(size_t firstLine, std::span<const AddressList::Entry> entries, bool inChunk);
  // The same for lines held as text, each ended by LF.
  bool Lines(size_t firstLine, std::string_view text);
  // The first bad line (from 1), or 0.
  size_t BadLine() const { return badLine_; }

 private:
  const CodePage& page_;
  bool plainChunk_ = false;
  size_t badLine_ = 0;
};

}  // namespace tolvarix
