#pragma once
// TComponent and TControl: what the window's translation and layout need of a control
// and Qt lacks. The owner (the form, for every control placed at design time) keeps its
// components in the order they were created; the Qt parent is only the container. The
// walk over a form uses that list and never Qt's own inner children.

#include <QColor>
#include <QObject>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/t_font.h"

namespace tolvarix {

class TComponent {
 public:
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent();

  // The Qt object behind the component; its objectName is the designed name.
  virtual QObject* Object() = 0;
  const QObject* Object() const { return const_cast<TComponent*>(this)->Object(); }

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);

  TComponent* Owner() const { return owner_; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Owned components, in the order they came to be owned.
  const std::vector<TComponent*>& Components() const { return components_; }
  size_t ComponentCount() const { return components_.size(); }
  TComponent* Component(size_t index) const { return components_[index]; }
  // The owned component of that name (ASCII, letter case ignored), or null.
  TComponent* FindComponent(std::string_view name) const;

  // A control with its own window (every control but labels and speed buttons).
  virtual bool IsWindowedControl() const { return false; }

 protected:
  // Registers with `owner` (may be null). Concrete classes call SyncObjectName() in
  // their constructor body, once their QObject exists.
  TComponent(TComponent* owner, std::string_view name);
  void SyncObjectName();

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
  std::string name_;
  int tag_ = 0;
};

// A visible control. Positions are pixels at 96 dpi; nothing is laid out, so a control
// stays where SetBounds put it when its container is resized.
class TControl : public TComponent {
 public:
  virtual QWidget* Widget() = 0;
  const QWidget* Widget() const { return const_cast<TControl*>(this)->Widget(); }
  QObject* Object() override { return Widget(); }

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return Widget()->x(); }
  int Top() const { return Widget()->y(); }
  int Width() const { return Widget()->width(); }
  int Height() const { return Widget()->height(); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

  // Whether the control itself is set visible, even while its container is hidden.
  bool Visible() const { return !Widget()->isHidden(); }
  void SetVisible(bool visible) { Widget()->setVisible(visible); }
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return Widget()->isEnabled(); }
  void SetEnabled(bool enabled) { Widget()->setEnabled(enabled); }

  // The control's font: its own once set, else its container's (parent font).
  TFont Font() const;
  void SetFont(const TFont& font);
  bool ParentFont() const { return !font_.has_value(); }

  // Background colour; invalid means the container's.
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);

  // The nearest container that is a TControl, or null.
  TControl* Parent() const;

  bool IsWindowedControl() const override { return true; }

 protected:
  using TComponent::TComponent;
  // Called after the font changed, for controls that size themselves to their text.
  virtual void FontChanged() {}

 private:
  std::optional<TFont> font_;
  QColor color_;
};

// Turns a caption with "&" accelerators into the text a plain label shows: "&x" shows x,
// "&&" shows one "&".
QString StripAccelerators(const QString& caption);

}  // namespace tolvarix
