#pragma once
// TAnimate: the busy animation, a folder searched by a magnifying glass, drawn here in 29
// frames that repeat while it plays.

#include <QTimer>
#include <QWidget>

#include <string_view>

#include "widgets/t_component.h"

namespace tolvarix {

class TAnimate : public QWidget, public TControl {
  Q_OBJECT
 public:
  static constexpr int kFrameCount = 29;
  static constexpr int kFrameIntervalMs = 66;

  TAnimate(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }

  bool Active() const { return timer_.isActive(); }
  void SetActive(bool active);
  void Play() { SetActive(true); }
  // Stops at the frame shown.
  void Stop() { SetActive(false); }
  // 1 to kFrameCount.
  int CurrentFrame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void NextFrame();

  QTimer timer_;
  int frame_ = 1;
};

}  // namespace tolvarix
