#include "widgets/t_font.h"

#include <QStringList>

namespace tolvarix {

namespace {

// Faces that stand in where the designed one is missing, so Chinese texts still render.
QStringList FallbackFaces(const QString& face) {
  static const QStringList kCjk{"SimSun", "Noto Sans CJK SC", "Noto Serif CJK SC",
                                "WenQuanYi Zen Hei"};
  static const QStringList kSans{"Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans",
                                 "Noto Sans CJK SC"};
  if (face == QStringLiteral("宋体") || face.compare("SimSun", Qt::CaseInsensitive) == 0) {
    return kCjk;
  }
  return kSans;
}

}  // namespace

QFont ToQFont(const TFont& font) {
  QFont result;
  QString face = QString::fromStdString(font.Name);
  QStringList faces{face};
  faces.append(FallbackFaces(face));
  result.setFamilies(faces);
  // setPixelSize needs a positive size; a Height of 0 keeps QFont's default, while -11 and 11 both
  // give 11 pixels.
  if (font.PixelSize() > 0) result.setPixelSize(font.PixelSize());
  result.setBold(font.Bold);
  result.setItalic(font.Italic);
  result.setUnderline(font.Underline);
  return result;
}

}  // namespace tolvarix
