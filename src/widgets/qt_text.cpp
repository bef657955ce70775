/*
 * Both directions go through UTF-8, with the code page looked up in the window context at each
 * call.
 */
#include "widgets/qt_text.h"

#include "widgets/window_context.h"

namespace tolvarix {

QString ToQt(std::string_view bytes) {
  return QString::fromStdString(WindowContext().locale.Page().ToUtf8(bytes));
}

std::string FromQt(const QString& text) {
  return WindowContext().locale.Page().FromUtf8(text.toStdString());
}

}  // namespace tolvarix
