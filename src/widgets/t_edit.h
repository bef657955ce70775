#pragma once
// The edit boxes: TEdit (one line) and TSpinEdit (any text, read as a whole number), both
// kinds of TCustomEdit. Texts are code-page bytes. OnChange runs after every change of the
// text, typed or set by code.

#include <QAbstractSpinBox>
#include <QLineEdit>

#include <functional>
#include <string>
#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TCustomEdit : public TControl {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;

  // The preferred input method's name; kept for the translation walk, no effect here.
  const std::string& ImeName() const { return imeName_; }
  void SetImeName(std::string_view name) { imeName_ = name; }

  std::function<void()> OnChange;

 protected:
  using TControl::TControl;
  void Changed() {
    if (OnChange) OnChange();
  }

 private:
  std::string imeName_;
};

class TEdit : public QLineEdit, public TCustomEdit {
  Q_OBJECT
 public:
  TEdit(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }
  std::string Text() const override;
  void SetText(std::string_view text) override;
};

// Holds whatever text it is given; Value() reads it as a signed decimal: blanks before the
// number are skipped, an optional sign and at least one digit must follow, and nothing may
// come after them. Any other text, or a number beyond the 32-bit range, reads as 0. The
// arrows step by 1 without bounds.
class TSpinEdit : public QAbstractSpinBox, public TCustomEdit {
  Q_OBJECT
 public:
  TSpinEdit(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }
  std::string Text() const override;
  void SetText(std::string_view text) override;

  int Value() const { return ParseValue(Text()); }
  void SetValue(int value);

  static int ParseValue(std::string_view text);

  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

}  // namespace tolvarix
