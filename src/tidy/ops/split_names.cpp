#include "tidy/ops/split_names.h"

#include "common/pub.h"

namespace tolvarix {

SplitNameParts SplitOutputNameParts(std::string_view outPath, const CodePage& page) {
  // One pass from the start, so the trail byte of a double-byte character is never
  // taken for a separator or a dot.
  size_t fileStart = 0;
  size_t lastDot = std::string_view::npos;
  for (size_t i = 0; i < outPath.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(outPath[i]);
    // "/" is never a trail byte and always separates folders here.
    if (page.IsLeadByte(b) && i + 1 < outPath.size() && outPath[i + 1] != '/') {
      ++i;
    } else if (b == '\\' || b == '/' || b == ':') {
      fileStart = i + 1;
    } else if (b == '.') {
      lastDot = i;
    }
  }
  SplitNameParts parts;
  parts.directory = std::string(outPath.substr(0, fileStart));
  parts.fileName = std::string(outPath.substr(fileStart));
  if (lastDot != std::string_view::npos && lastDot >= fileStart) {
    parts.extension = std::string(outPath.substr(lastDot));
  }
  parts.baseName = TPub::TextBefore(parts.fileName, parts.extension);
  return parts;
}

std::string SplitPieceName(const SplitNameParts& parts, std::uint64_t k, unsigned digits) {
  std::string number = std::to_string(k);
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  return parts.directory + parts.baseName + number + ".txt";
}

std::string SplitPieceName(std::string_view outPath, std::uint64_t k, const CodePage& page,
                           unsigned digits) {
  return SplitPieceName(SplitOutputNameParts(outPath, page), k, digits);
}

std::string PieceRange(const std::string& first, const std::string& last, std::uint64_t count) {
  if (count == 1) return first;
  return first + " ... " + last;
}

}  // namespace tolvarix
