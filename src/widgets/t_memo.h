#pragma once
// TMemo: a multi-line edit without word wrap. Its lines: a final line break makes no extra
// line and an empty memo has none. OnChange runs after every change: each keystroke, each
// SetText and each added line.

#include <QPlainTextEdit>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/t_edit.h"

namespace tolvarix {

class TMemo : public QPlainTextEdit, public TCustomEdit {
  Q_OBJECT
 public:
  TMemo(TComponent* owner, QWidget* parent, std::string_view name = {});

  QWidget* Widget() override { return this; }

  // The whole text, lines separated by CR LF. SetText takes CR LF, LF or CR breaks.
  std::string Text() const override;
  void SetText(std::string_view text) override;

  std::vector<std::string> Lines() const;
  size_t LineCount() const;
  std::string Line(size_t index) const;
  void SetLines(const std::vector<std::string>& lines);
  // Appends one line; the text ends with a line break afterwards.
  void AddLine(std::string_view line);
  void Clear();

  // Suspend and resume redrawing around many changes; calls nest.
  void BeginUpdate();
  void EndUpdate();

 private:
  int updateDepth_ = 0;
};

}  // namespace tolvarix
