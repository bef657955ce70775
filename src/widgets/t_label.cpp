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
  if (autoSize_) {
    resize(sizeHint());
  } else if (growToText_ && !wordWrap() && sizeHint().width() > width()) {
    // A label that gets a longer text grows to the right and keeps all of it, as the
    // designed toolkit's self-sizing labels do; it never shrinks below its bounds.
    if (widthBeforeGrowing_ < 0) widthBeforeGrowing_ = width();
    resize(sizeHint().width(), height());
  }
}

void TLabel::SetWordWrap(bool wrap) {
  setWordWrap(wrap);
  // A wrapped label keeps its bounds and wraps instead of growing.
  if (wrap && widthBeforeGrowing_ >= 0) resize(widthBeforeGrowing_, height());
  widthBeforeGrowing_ = -1;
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
