/*
 * Filters the paint events of attached labels and draws their text higher when the font's ascent
 * exceeds a fixed share of its pixel size. Labels that need no shift paint themselves as usual.
 */
#include "ToolsUnit/label_baseline.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tolvarix {

namespace {

constexpr double kDesignedAscent = 0.86;

}  // namespace

void LabelBaseline::Attach(QLabel* label) { label->installEventFilter(this); }

int LabelBaseline::Shift(const QLabel& label) {
  const QFont& font = label.font();
  // pixelSize() is -1 for a font sized in points, so the measured height stands in.
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
  // At 13 pixels, 0.86 * 13 = 11.18 rounds to 11; an ascent of 14 then gives a shift of 3. A
  // smaller ascent gives 0, never a downward move.
  const int designed = static_cast<int>(std::lround(kDesignedAscent * pixels));
  return std::max(0, QFontMetrics(font).ascent() - designed);
}

bool LabelBaseline::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Paint) return false;
  auto* label = qobject_cast<QLabel*>(watched);
  const int shift = label ? Shift(*label) : 0;
  if (shift == 0) return false;
  // The background is already filled; only the text is drawn here.
  QPainter painter(label);
  // Only the top edge moves up, so top-aligned text rises by the full shift and centred text by
  // about half.
  QRect area = label->contentsRect().adjusted(label->margin(), label->margin() - shift,
                                              -label->margin(), -label->margin());
  int flags =
      static_cast<int>(QStyle::visualAlignment(label->layoutDirection(), label->alignment()));
  if (label->wordWrap()) flags |= Qt::TextWordWrap;
  label->style()->drawItemText(&painter, area, flags, label->palette(), label->isEnabled(),
                               label->text(), label->foregroundRole());
  // Stops the event here; otherwise the label would draw its text a second time, unshifted.
  return true;
}

}  // namespace tolvarix
