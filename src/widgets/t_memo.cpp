#include "widgets/t_memo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Qt keeps paragraphs apart with "\n"; the bytes may break lines with CR LF or a lone CR.
QString ToQtLines(std::string_view bytes) {
  std::string unified;
  unified.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      unified += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      unified += bytes[i];
    }
  }
  return ToQt(unified);
}

}  // namespace

TMemo::TMemo(TComponent* owner, QWidget* parent, std::string_view name)
    : QPlainTextEdit(parent), TCustomEdit(owner, name) {
  SyncObjectName();
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // A memo takes no tabs: Tab and Shift+Tab move the focus on, as on the designed platform.
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

std::string TMemo::Text() const {
  std::string text;
  const QTextDocument* doc = document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b != doc->begin()) text += "\r\n";
    text += FromQt(b.text());
  }
  return text;
}

void TMemo::SetText(std::string_view text) { setPlainText(ToQtLines(text)); }

size_t TMemo::LineCount() const {
  const QTextDocument* doc = document();
  size_t blocks = static_cast<size_t>(doc->blockCount());
  // The block after a final line break is empty and is no line; so is the lone empty block
  // of an empty memo.
  if (doc->lastBlock().length() <= 1) --blocks;
  return blocks;
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  size_t count = LineCount();
  lines.reserve(count);
  QTextBlock b = document()->begin();
  for (size_t i = 0; i < count; ++i, b = b.next()) lines.push_back(FromQt(b.text()));
  return lines;
}

std::string TMemo::Line(size_t index) const {
  if (index >= LineCount()) return {};
  return FromQt(document()->findBlockByNumber(static_cast<int>(index)).text());
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  // Every line gets its break, so a trailing empty line is kept as a line.
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  SetText(text);
}

void TMemo::AddLine(std::string_view line) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // Each added line ends with a break, so an empty one stays a line; a last line
  // without its break gets one first.
  QString added = ToQtLines(line) + u'\n';
  if (document()->lastBlock().length() > 1) added.prepend(u'\n');
  cursor.beginEditBlock();
  cursor.insertText(added);
  cursor.endEditBlock();
}

void TMemo::Clear() { clear(); }

void TMemo::BeginUpdate() {
  if (updateDepth_++ == 0) setUpdatesEnabled(false);
}

void TMemo::EndUpdate() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) setUpdatesEnabled(true);
}

}  // namespace tolvarix
