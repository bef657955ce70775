/*
 * Ties the two edit boxes to Qt's line editor. Both constructors route textChanged to Changed(),
 * so typing, SetText and the arrows reach OnChange by one path. The spin box stores no number:
 * Value() parses the text each time and SetValue writes the number back as text.
 */
#include "widgets/t_edit.h"

#include <QLineEdit>

#include <charconv>
#include <limits>

#include "widgets/qt_text.h"

namespace tolvarix {

TEdit::TEdit(TComponent* owner, QWidget* parent, std::string_view name)
    : QLineEdit(parent), TCustomEdit(owner, name) {
  SyncObjectName();
  connect(this, &QLineEdit::textChanged, this, [this] { Changed(); });
}

std::string TEdit::Text() const { return FromQt(text()); }

void TEdit::SetText(std::string_view text) { setText(ToQt(text)); }

TSpinEdit::TSpinEdit(TComponent* owner, QWidget* parent, std::string_view name)
    : QAbstractSpinBox(parent), TCustomEdit(owner, name) {
  SyncObjectName();
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  connect(lineEdit(), &QLineEdit::textChanged, this, [this] { Changed(); });
}

std::string TSpinEdit::Text() const { return FromQt(lineEdit()->text()); }

void TSpinEdit::SetText(std::string_view text) { lineEdit()->setText(ToQt(text)); }

void TSpinEdit::SetValue(int value) { SetText(std::to_string(value)); }

void TSpinEdit::stepBy(int steps) {
  long long next = static_cast<long long>(Value()) + steps;
  // The sum is taken in long long: a step up from 2147483647 gives 2147483648, which is refused
  // and leaves the text alone.
  if (next > std::numeric_limits<int>::max() || next < std::numeric_limits<int>::min()) return;
  SetValue(static_cast<int>(next));
}

int TSpinEdit::ParseValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // from_chars takes "-" but not "+".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-5" would read as -5, since from_chars accepts the minus left behind.
    if (!text.empty() && text.front() == '-') return 0;
  }
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partial read such as "12a" stops short of the end and counts as 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace tolvarix
