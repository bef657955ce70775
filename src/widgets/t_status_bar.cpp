/*
 * Paints a row of sunken text cells by hand. Each setter changes panels_ and asks for a repaint;
 * paintEvent then lays the panels out from left to right, so no positions are stored.
 */
#include "widgets/t_status_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

#include "widgets/qt_text.h"

namespace tolvarix {

TStatusBar::TStatusBar(TComponent* owner, QWidget* parent, std::string_view name)
    : QWidget(parent), TControl(owner, name) {
  SyncObjectName();
}

void TStatusBar::AddPanel(int width, std::string_view text) {
  panels_.push_back({width, std::string(text)});
  update();
}

void TStatusBar::SetPanelText(size_t index, std::string_view text) {
  // at() throws std::out_of_range for a panel that was never added.
  panels_.at(index).Text = text;
  update();
}

void TStatusBar::SetPanelWidth(size_t index, int width) {
  panels_.at(index).Width = width;
  update();
}

void TStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int left = 0;
  // In a bar 600 wide, panels of 300 and 200 start at 0 and 300, and the last is stretched to 300.
  for (size_t i = 0; i < panels_.size(); ++i) {
    // The last panel runs to the right edge, as in the toolkit.
    int width = i + 1 == panels_.size() ? std::max(panels_[i].Width, this->width() - left)
                                        : panels_[i].Width;
    QRect cell(left, 1, width - 2, height() - 2);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = cell;
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    // The 6 matches the two 3-pixel margins around the text drawn below.
    QString text =
        painter.fontMetrics().elidedText(ToQt(panels_[i].Text), Qt::ElideRight, cell.width() - 6);
    painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    left += width;
  }
}

}  // namespace tolvarix
