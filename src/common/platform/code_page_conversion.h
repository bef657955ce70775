#pragma once
// Conversion between a named character set and Unicode, on the platform's converters:
// ICU's where the program links it, the code pages of Windows there (by name, such as
// "GBK", "Shift_JIS", "windows-1252", "UTF-16LE", or by number, such as "936" or "cp936").

#include <memory>
#include <string>
#include <string_view>

namespace tolvarix {

// True when the platform has a converter for `name`.
bool IsKnownEncoding(const std::string& name);

// Appends the code points of `bytes`, in encoding `name`, to `out`. A character counts only
// when it encodes back to the very same bytes, so that fallback mappings cannot make two
// byte strings decode alike; any other byte is appended as its escape, U+DC00 plus the
// byte value, and decoding goes on at the next byte. Without a converter every byte is
// escaped.
void DecodeExactly(const std::string& name, std::string_view bytes, std::u32string& out);

// `text` in encoding `name`, into `out`. With `exact`, false when a character has no
// spelling there (nor any fallback); without, such characters become the encoding's
// substitute. False, too, when there is no converter.
bool EncodeText(const std::string& name, std::u16string_view text, bool exact, std::string& out);

// A conversion of a stream of bytes from one encoding into another, piece by piece: a
// character cut by the end of a piece is completed by the next. Bytes that are not valid in
// the source, and characters the target lacks, become substitutes.
class EncodingConversion {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Null when either encoding is unknown.
  static std::unique_ptr<EncodingConversion> Open(const std::string& from, const std::string& to);
  explicit EncodingConversion(Key);
  ~EncodingConversion();
  EncodingConversion(const EncodingConversion&) = delete;
  EncodingConversion& operator=(const EncodingConversion&) = delete;

  // Converts the next piece of the stream, appending to `out`; `last` for the final piece,
  // which also ends a character left cut.
  void Feed(std::string_view bytes, bool last, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolvarix
