#include "ToolsUnit/qt_message_host.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Room beside the title for the window manager's buttons and the title bar's margins.
constexpr int kTitleBarExtras = 160;

// A box is at least as wide as its title needs; a short text would otherwise make the
// title bar cut "Tolvarix" to "T…x".
void WidenForTitle(QMessageBox& box, const QString& title) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const int needed = box.fontMetrics().horizontalAdvance(title) + kTitleBarExtras;
  grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// Owned by the active window so the box opens on its monitor; modal to every window.
int Run(QMessageBox::Icon icon, std::string_view text, std::string_view caption,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
        std::string_view details = {}) {
  QMessageBox box(icon, ToQt(caption), ToQt(text), buttons, QApplication::activeWindow());
  if (!details.empty()) box.setDetailedText(ToQt(details));
  // Paths and addresses may hold "<b>" or "<img …>": shown as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  WidenForTitle(box, ToQt(caption));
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

void QtMessageHost::ShowDetailedInfo(std::string_view text, std::string_view caption,
                                     std::string_view details) {
  Run(QMessageBox::Information, text, caption, QMessageBox::Ok, QMessageBox::Ok, details);
}

bool QtMessageHost::AskYesNo(std::string_view text, std::string_view caption) {
  return Run(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
             QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace tolvarix
