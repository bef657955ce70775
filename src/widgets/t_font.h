#pragma once
// TFont: a control's font as the window design states it. Qt has no character set and
// resolves faces by its own matching, so the designed face name, height and character set
// are kept here and turned into a QFont with sensible fallbacks.

#include <QColor>
#include <QFont>

#include <string>

namespace tolvarix {

inline constexpr int kDefaultCharset = 1;  // the system default character set
inline constexpr int kGb2312Charset = 134;

struct TFont {
  std::string Name = "MS Sans Serif";  // face name, UTF-8
  // Negative: character height in pixels (the usual design value); positive: cell height.
  int Height = -11;
  int Charset = kDefaultCharset;
  QColor Color;  // invalid: the window-text colour
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;

  // Pixel size of the characters.
  int PixelSize() const { return Height < 0 ? -Height : Height; }

  bool operator==(const TFont&) const = default;
};

// The QFont that draws `font`: the designed face first, then faces present on this system.
QFont ToQFont(const TFont& font);

}  // namespace tolvarix
