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

// directory + base name + k + ".txt".
std::string SplitPieceName(const SplitNameParts& parts, std::uint64_t k);
std::string SplitPieceName(std::string_view outPath, std::uint64_t k, const CodePage& page);

}  // namespace tolvarix
