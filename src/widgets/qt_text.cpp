#include "widgets/qt_text.h"

#include "common/pub.h"

namespace tolvarix {

QString ToQt(std::string_view bytes) {
  return QString::fromStdString(Pub.Locale().Page().ToUtf8(bytes));
}

std::string FromQt(const QString& text) { return Pub.Locale().Page().FromUtf8(text.toStdString()); }

}  // namespace tolvarix
