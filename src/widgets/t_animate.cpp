/*
 * Steps a looping animation with a timer and paints it with QPainter. Each tick advances the frame
 * number and asks for a repaint; painting takes the glass's position from that number and the
 * widget's size alone, so a repaint between ticks shows the same frame. Stopping leaves the number
 * as it is, and playing goes on from there.
 */
#include "widgets/t_animate.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tolvarix {

TAnimate::TAnimate(TComponent* owner, QWidget* parent, std::string_view name)
    : QWidget(parent), TControl(owner, name) {
  SyncObjectName();
  timer_.setInterval(kFrameIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { NextFrame(); });
}

void TAnimate::SetActive(bool active) {
  // Starting a running QTimer again restarts its interval, so repeated calls would put off the
  // next frame.
  if (active == timer_.isActive()) return;
  if (active) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void TAnimate::NextFrame() {
  // Frames count from 1: 28 gives 29, and 29 % 29 + 1 gives 1.
  frame_ = frame_ % kFrameCount + 1;
  update();
}

void TAnimate::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = width();
  const qreal h = height();

  // An open folder in the lower left.
  QRectF folder(w * 0.08, h * 0.35, w * 0.5, h * 0.5);
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(240, 200, 80));
  QPainterPath tab;
  tab.addRoundedRect(QRectF(folder.left(), folder.top() - h * 0.08, folder.width() * 0.4, h * 0.12),
                     2, 2);
  p.drawPath(tab);
  p.drawRect(folder);
  p.setBrush(QColor(250, 220, 120));
  p.drawRect(folder.adjusted(0, folder.height() * 0.25, 0, 0));

  // A magnifying glass circling over it, one turn per cycle of frames.
  const qreal angle = 2 * std::numbers::pi * (frame_ - 1) / kFrameCount;
  // Frame 1 has angle 0, the rightmost point; y grows downwards, so the glass circles clockwise.
  const QPointF centre(folder.center().x() + std::cos(angle) * w * 0.18,
                       folder.center().y() - h * 0.1 + std::sin(angle) * h * 0.15);
  const qreal r = std::min(w, h) * 0.16;
  p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(r * 0.7, r * 0.7), centre + QPointF(r * 1.6, r * 1.6));
  p.setPen(QPen(QColor(80, 80, 80), 2));
  p.setBrush(QColor(200, 230, 255, 170));
  p.drawEllipse(centre, r, r);
}

}  // namespace tolvarix
