/*
 * Keeps a tree of owners beside Qt's widget tree, and applies a control's bounds, font and colours
 * to its widget. A component adds itself to its owner's list when constructed and removes itself
 * when destroyed; an owner that goes first clears the link in those it owns. Parent and font
 * lookups climb Qt's containers, not the owners.
 */
#include "widgets/t_component.h"

#include <QPalette>

#include "common/text_helpers.h"

namespace tolvarix {

TComponent::TComponent(TComponent* owner, std::string_view name) : owner_(owner), name_(name) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Qt destroys the owned controls later, with their containers; they must not call back.
  for (TComponent* c : components_) c->owner_ = nullptr;
  if (owner_) std::erase(owner_->components_, this);
}

void TComponent::SetName(std::string_view name) {
  name_ = name;
  SyncObjectName();
}

void TComponent::SyncObjectName() {
  if (QObject* object = Object()) object->setObjectName(QString::fromStdString(name_));
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // When names repeat, the component created first is found.
  for (TComponent* c : components_) {
    if (EqualsIgnoringAsciiCase(c->Name(), name)) return c;
  }
  return nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  Widget()->setGeometry(left, top, width, height);
}

TFont TControl::Font() const {
  if (font_) return *font_;
  // Climbs until a control has a font of its own; without one the default TFont is used.
  if (TControl* parent = Parent()) return parent->Font();
  return TFont{};
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  QWidget* w = Widget();
  w->setFont(ToQFont(font));
  // Without a valid colour, the palette's text colours stay as they were.
  if (font.Color.isValid()) {
    QPalette palette = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      palette.setColor(role, font.Color);
    }
    w->setPalette(palette);
  }
  FontChanged();
}

void TControl::SetColor(const QColor& color) {
  color_ = color;
  QWidget* w = Widget();
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, color);
  w->setPalette(palette);
  w->setAutoFillBackground(color.isValid());
}

TControl* TControl::Parent() const {
  for (QWidget* p = Widget()->parentWidget(); p; p = p->parentWidget()) {
    // Plain Qt widgets in between are passed over.
    if (auto* control = dynamic_cast<TControl*>(p)) return control;
  }
  return nullptr;
}

QString StripAccelerators(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips the marker and keeps what follows, so "a&&b" gives "a&b"; a single "&" at the very end
    // stays.
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

}  // namespace tolvarix
