#include "ToolsUnit/qt_message_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Owned by the active window so the box opens on its monitor; modal to every window.
int Run(QMessageBox::Icon icon, std::string_view text, std::string_view caption,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, ToQt(caption), ToQt(text), buttons, QApplication::activeWindow());
  // Paths and addresses may hold "<b>" or "<img …>": shown as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(defaultButton);
  if (!(buttons & QMessageBox::Cancel) && !(buttons & QMessageBox::Ok)) {
    // A question without Cancel offers no way out but its two answers.
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowCloseButtonHint);
  }
  return box.exec();
}

}  // namespace

void QtMessageHost::ShowInfo(std::string_view text, std::string_view caption) {
  Run(QMessageBox::Information, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessageHost::AskYesNo(std::string_view text, std::string_view caption) {
  return Run(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
             QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace tolvarix
