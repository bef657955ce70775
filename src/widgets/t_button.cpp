#include "widgets/t_button.h"

#include "widgets/qt_text.h"

namespace tolvarix {

TButton::TButton(TComponent* owner, QWidget* parent, std::string_view name)
    : QPushButton(parent), TControl(owner, name) {
  SyncObjectName();
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}

void TButton::SetCaption(std::string_view caption) {
  caption_ = caption;
  setText(ToQt(caption));
}

TSpeedButton::TSpeedButton(TComponent* owner, QWidget* parent, std::string_view name)
    : QToolButton(parent), TControl(owner, name) {
  SyncObjectName();
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(this, &QToolButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}

void TSpeedButton::SetCaption(std::string_view caption) {
  caption_ = caption;
  setText(ToQt(caption));
}

}  // namespace tolvarix
