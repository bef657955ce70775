#pragma once
// TLookAndFeel: owned by a form; switched on, it gives the application its one style so
// every control draws alike before the form's texts are read.

#include <QObject>

#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TLookAndFeel : public QObject, public TComponent {
  Q_OBJECT
 public:
  static constexpr std::string_view kStyleName = "Fusion";

  TLookAndFeel(TComponent* owner, QObject* parent, std::string_view name = {});

  QObject* Object() override { return this; }

  bool Active() const { return active_; }
  void SetActive(bool active);

 private:
  bool active_ = false;
};

}  // namespace tolvarix
