#pragma once
// TLabel: a static text, a graphic control (no window of its own). The caption keeps its
// "&" accelerators as designed; "&x" shows x and "&&" shows one "&".

#include <QLabel>

#include <functional>
#include <string>
#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TLabel : public QLabel, public TControl {
  Q_OBJECT
 public:
  TLabel(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }
  bool IsWindowedControl() const override { return false; }

  // Code-page bytes, with the designed accelerators.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);

  // Natural size: the label follows its text and font (off by default, so SetBounds holds).
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  // A one-line label that gets a text longer than its bounds grows to the right and
  // shows it whole, as the designed toolkit's self-sizing labels do; it never shrinks.
  void SetGrowToText(bool grow) {
    growToText_ = grow;
    FitText();
  }
  bool WordWrap() const { return wordWrap(); }
  void SetWordWrap(bool wrap);
  void SetAlignment(Qt::Alignment alignment) { setAlignment(alignment); }
  void SetHandCursor() { setCursor(Qt::PointingHandCursor); }

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

 signals:
  void Clicked();
  void DoubleClicked();

 protected:
  void FontChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FitText();

  std::string caption_;
  bool autoSize_ = false;
  bool growToText_ = false;
  bool pressed_ = false;
  int widthBeforeGrowing_ = -1;  // the bounds' width before a longer text widened it
};

}  // namespace tolvarix
