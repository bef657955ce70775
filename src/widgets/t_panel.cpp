/*
 * Draws a framed container: QFrame paints the bevel and paintEvent adds the caption.
 */
#include "widgets/t_panel.h"

#include <QPainter>

#include "widgets/qt_text.h"

namespace tolvarix {

TPanel::TPanel(TComponent* owner, QWidget* parent, std::string_view name)
    : QFrame(parent), TControl(owner, name) {
  SyncObjectName();
  // A new QFrame has no frame, so the default bevel must be applied, not just stored.
  SetBevelOuter(Bevel::kRaised);
}

void TPanel::SetCaption(std::string_view caption) {
  caption_ = caption;
  // QFrame knows nothing of the caption, so only a repaint brings a new one on screen.
  update();
}

void TPanel::SetBevelOuter(Bevel bevel) {
  bevel_ = bevel;
  switch (bevel) {
    case Bevel::kNone:
      setFrameStyle(QFrame::NoFrame);
      break;
    case Bevel::kRaised:
      setFrameStyle(QFrame::Panel | QFrame::Raised);
      break;
    case Bevel::kLowered:
      setFrameStyle(QFrame::Panel | QFrame::Sunken);
      break;
  }
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.empty()) return;
  QPainter painter(this);
  painter.drawText(contentsRect(), Qt::AlignCenter, StripAccelerators(ToQt(caption_)));
}

}  // namespace tolvarix
