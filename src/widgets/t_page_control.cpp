/*
 * Builds the page control and its sheets on QTabWidget. A sheet adds itself from its own
 * constructor and afterwards finds its tab by asking for its index, so no index is stored that
 * could go stale when tabs move.
 */
#include "widgets/t_page_control.h"

#include <QTabBar>

#include "widgets/qt_text.h"

namespace tolvarix {

TPageControl::TPageControl(TComponent* owner, QWidget* parent, std::string_view name)
    : QTabWidget(parent), TControl(owner, name) {
  SyncObjectName();
  setTabPosition(QTabWidget::North);
  setDocumentMode(true);
}

// Null for an index out of range or a page that is no TTabSheet; ActivePage() therefore gives null
// while there are no pages.
TTabSheet* TPageControl::Page(int index) const { return dynamic_cast<TTabSheet*>(widget(index)); }

TTabSheet* TPageControl::ActivePage() const { return Page(currentIndex()); }

void TPageControl::SetActivePage(TTabSheet* page) { setCurrentWidget(page); }

void TPageControl::SetTabHeight(int pixels) {
  tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(pixels));
}

void TPageControl::AddSheet(TTabSheet* sheet) { addTab(sheet, QString()); }

TTabSheet::TTabSheet(TComponent* owner, TPageControl* pageControl, std::string_view name)
    : QWidget(pageControl), TControl(owner, name), pageControl_(pageControl) {
  SyncObjectName();
  // The tab starts without text; SetCaption can fill it in only once the sheet has an index.
  if (pageControl_) pageControl_->AddSheet(this);
}

int TTabSheet::PageIndex() const { return pageControl_ ? pageControl_->indexOf(this) : -1; }

void TTabSheet::SetCaption(std::string_view caption) {
  caption_ = caption;
  if (pageControl_) pageControl_->setTabText(PageIndex(), ToQt(caption));
}

bool TTabSheet::TabVisible() const {
  return pageControl_ ? pageControl_->isTabVisible(PageIndex()) : false;
}

void TTabSheet::SetTabVisible(bool visible) {
  if (pageControl_) pageControl_->setTabVisible(PageIndex(), visible);
}

}  // namespace tolvarix
