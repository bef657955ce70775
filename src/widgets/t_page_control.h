#pragma once
// TPageControl with TTabSheet pages, tabs on top. A tab sheet's owner is the form; its Qt
// parent is the page control, which shows it as a page.

#include <QTabWidget>

#include <string>
#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TTabSheet;

class TPageControl : public QTabWidget, public TControl {
  Q_OBJECT
 public:
  TPageControl(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }

  int PageCount() const { return count(); }
  TTabSheet* Page(int index) const;
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  int TabIndex() const { return currentIndex(); }
  void SetTabIndex(int index) { setCurrentIndex(index); }
  void SetTabHeight(int pixels);

 private:
  friend class TTabSheet;
  void AddSheet(TTabSheet* sheet);
};

class TTabSheet : public QWidget, public TControl {
  Q_OBJECT
 public:
  TTabSheet(TComponent* owner, TPageControl* pageControl, std::string_view name = {});

  QWidget* Widget() override { return this; }

  TPageControl* PageControl() const { return pageControl_; }
  int PageIndex() const;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  bool TabVisible() const;
  void SetTabVisible(bool visible);

 private:
  TPageControl* pageControl_;
  std::string caption_;
};

}  // namespace tolvarix
