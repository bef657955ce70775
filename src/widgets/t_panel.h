/*
 * Declares a control that is a QFrame for Qt and a TControl for the form, and that keeps its
 * caption and bevel itself.
 */
#pragma once
// TPanel: a plain container with an optional centred caption and bevel.

#include <QFrame>

#include <string>
#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TPanel : public QFrame, public TControl {
  Q_OBJECT
 public:
  enum class Bevel { kNone, kRaised, kLowered };

  TPanel(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  Bevel BevelOuter() const { return bevel_; }
  void SetBevelOuter(Bevel bevel);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Keeps the "&" accelerators; they are stripped only for painting.
  std::string caption_;
  Bevel bevel_ = Bevel::kRaised;
};

}  // namespace tolvarix
