#pragma once
// TButton (push button) and TSpeedButton (flat tool button, a graphic control). Captions
// are code-page bytes; "&" marks the accelerator as Qt's buttons do. Return on a focused
// button presses it, as Space does.

#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <string>
#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TButton : public QPushButton, public TControl {
  Q_OBJECT
 public:
  TButton(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  // Runs OnClick as a click of the user would.
  void Click() { click(); }

  std::function<void()> OnClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string caption_;
};

class TSpeedButton : public QToolButton, public TControl {
  Q_OBJECT
 public:
  TSpeedButton(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }
  bool IsWindowedControl() const override { return false; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool flat) { setAutoRaise(flat); }
  void Click() { click(); }

  std::function<void()> OnClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string caption_;
};

}  // namespace tolvarix
