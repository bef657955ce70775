#pragma once
// The window was drawn with faces whose baseline sits at about 0.86 of the pixel size.
// The faces found here (Noto CJK above all) sit lower, so labels drawn as tight as the
// design would lose the bottom of their text. This draws a label's text moved up to
// where the design had it; everything else about the label stays Qt's.

#include <QObject>

class QLabel;

namespace tolvarix {

class LabelBaseline : public QObject {
 public:
  explicit LabelBaseline(QObject* parent) : QObject(parent) {}
  // Draws `label`'s text at the designed baseline from now on.
  void Attach(QLabel* label);
  // How far the label's text moves up for its current font.
  static int Shift(const QLabel& label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvarix
