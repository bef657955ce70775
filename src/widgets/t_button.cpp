/*
 * Two Qt buttons that pass their clicks to OnClick, when it is set. A user's click, the press key
 * and Click() all end in Qt's clicked signal, which runs the callback. The caption is kept as the
 * bytes given, while Qt gets the converted text.
 */
#include "widgets/t_button.h"

#include <QKeyEvent>

#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Return or Enter without modifiers, the key that presses a focused button.
bool IsPressKey(const QKeyEvent* event) {
  const int key = event->key();
  // Keypad Enter arrives with KeypadModifier set, so that bit is masked out. Auto-repeat is
  // refused, so holding the key down presses once.
  return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
         (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat();
}

}  // namespace

TButton::TButton(TComponent* owner, QWidget* parent, std::string_view name)
    : QPushButton(parent), TControl(owner, name) {
  SyncObjectName();
  // In a QDialog, push buttons are auto-default unless told otherwise, and Return in another field
  // could press them.
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}

void TButton::SetCaption(std::string_view caption) {
  caption_ = caption;
  setText(ToQt(caption));
}

void TButton::keyPressEvent(QKeyEvent* event) {
  if (IsPressKey(event)) {
    click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TSpeedButton::TSpeedButton(TComponent* owner, QWidget* parent, std::string_view name)
    : QToolButton(parent), TControl(owner, name) {
  SyncObjectName();
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(this, &QToolButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}

void TSpeedButton::SetCaption(std::string_view caption) {
  caption_ = caption;
  setText(ToQt(caption));
}

void TSpeedButton::keyPressEvent(QKeyEvent* event) {
  if (IsPressKey(event)) {
    click();
    event->accept();
    return;
  }
  QToolButton::keyPressEvent(event);
}

}  // namespace tolvarix
