/*
 * Writes text to a stream, first turning control bytes into visible hex when the stream is a
 * terminal.
 */
#include "cli/terminal_text.h"
#include "common/platform/terminal.h"

namespace tolvarix {

std::string ShownOnTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A CR alone would let later text overwrite the line, so "a", CR, "b" becomes a\x0Db.
    const bool lineEnd = b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((b >= 0x20 && b != 0x7F) || lineEnd) {
      shown += text[i];
      continue;
    }
    shown += "\\x";
    shown += kHex[b >> 4];
    shown += kHex[b & 15];
  }
  return shown;
}

bool PutText(std::FILE* stream, std::string_view text) {
  std::string shown;
  if (platform::IsTerminal(stream)) {
    shown = ShownOnTerminal(text);
    text = shown;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The flush stands first so that it runs even after a short write.
  return std::fflush(stream) == 0 && written;
}

}  // namespace tolvarix
