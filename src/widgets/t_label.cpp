#include "widgets/t_label.h"

#include <QMouseEvent>

#include "widgets/qt_text.h"

namespace tolvarix {

TLabel::TLabel(TComponent* owner, QWidget* parent, std::string_view name)
    : QLabel(parent), TControl(owner, name) {
  SyncObjectName();
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(std::string_view caption) {
  caption_ = caption;
  setText(StripAccelerators(ToQt(caption)));
  FitText();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  FitText();
}

void TLabel::FontChanged() { FitText(); }

void TLabel::FitText() {
  if (autoSize_) resize(sizeHint());
}

void TLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) {
    emit Clicked();
    if (OnClick) OnClick();
  }
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  emit DoubleClicked();
  if (OnDblClick) OnDblClick();
}

}  // namespace tolvarix
