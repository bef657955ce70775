#pragma once
// The names of the numbered files a split writes, taken from the output path.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/code_page.h"

namespace tolvarix {

// The output path cut into the parts the piece names are built from.
struct SplitNameParts {
  std::string directory;  // up to and including the last separator; may be empty
  std::string fileName;   // the rest
  std::string extension;  // from the last "." after the directory part; may be empty
  std::string baseName;   // the file name before the first occurrence of the extension
};

// Separators are "\", "/" and ":". A "\" that is the second byte of a double-byte
// character of `page` is part of that character, not a separator.
SplitNameParts SplitOutputNameParts(std::string_view outPath, const CodePage& page);

// directory + base name + k + ".txt", k with at least `digits` digits (zeros in front).
std::string SplitPieceName(const SplitNameParts& parts, std::uint64_t k, unsigned digits = 0);
std::string SplitPieceName(std::string_view outPath, std::uint64_t k, const CodePage& page,
                           unsigned digits = 0);

// The split's choices beyond the size, and what it tells of the files it wrote.
struct SplitSettings {
  unsigned digits = 0;  // piece numbers padded with zeros to this many digits
};
struct SplitWritten {
  std::uint64_t count = 0;  // pieces written by this run, numbered from 1
  std::string first, last;  // the first and the last of them
  // Pieces of the same series after the last, left by an earlier, longer run.
  std::uint64_t leftCount = 0;
  std::string leftFirst, leftLast;
};

// "first ... last", or the one name, for messages.
std::string PieceRange(const std::string& first, const std::string& last, std::uint64_t count);

}  // namespace tolvarix
