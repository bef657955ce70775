/*
 * Declares the status bar and its panel record. Panels are appended and then changed by index;
 * there is no way to remove one, so an index stays valid once given.
 */
#pragma once
// TStatusBar: a row of fixed-width panels, each with a text (code-page bytes).

#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/t_component.h"

namespace tolvarix {

struct TStatusPanel {
  int Width = 50;
  std::string Text;
};

class TStatusBar : public QWidget, public TControl {
  Q_OBJECT
 public:
  TStatusBar(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }

  bool SimplePanel() const { return false; }
  size_t PanelCount() const { return panels_.size(); }
  // The reference holds only until the next AddPanel, which may move the panels in memory.
  const TStatusPanel& Panel(size_t index) const { return panels_.at(index); }
  void AddPanel(int width, std::string_view text = {});
  void SetPanelText(size_t index, std::string_view text);
  void SetPanelWidth(size_t index, int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TStatusPanel> panels_;
};

}  // namespace tolvarix
