/*
 * Builds a window with its designed size, font and caption, then translates it in a separate
 * create step and centres it when first shown. FormCreate gathers the control texts into Language,
 * adds the caption and the derived window's texts, and lets the translation file replace them
 * before they go back to the controls. The caption travels the same path under its own key, and
 * SetCaption keeps the stored bytes and the Qt title in step.
 */
#include "BaseFormUnit/base_form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include "LangUnit/ini_reader.h"
#include "LangUnit/scan_form.h"
#include "common/path_helpers.h"
#include "common/user_config.h"
#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Qt appends an explicitly set display name to window titles on some platforms; an empty
// one is a suffix of every title, so nothing is appended.
void KeepTitlesExact() {
  if (!QGuiApplication::applicationDisplayName().isEmpty()) {
    QGuiApplication::setApplicationDisplayName(QString(""));
  }
}

}  // namespace

TBaseFrm::TBaseFrm(const OperationContext& context, std::string_view name,
                   std::string executableFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), TControl(nullptr, name), context_(context) {
  SyncObjectName();
  SetExecutableFolder(std::move(executableFolder));
  resize(kDesignWidth, kDesignHeight);
  SetColor(QColor(235, 238, 243));
  TFont font;
  font.Name = "宋体";
  font.Height = -12;
  font.Charset = kGb2312Charset;
  SetFont(font);
  SetCaption("BaseFrm");
}

TBaseFrm::~TBaseFrm() { FormDestroy(); }

void TBaseFrm::SetCaption(std::string_view caption) {
  caption_ = caption;
  KeepTitlesExact();
  setWindowTitle(ToQt(caption));
}

// A missing final slash is added, so "/opt/app" becomes "/opt/app/"; a folder still empty after
// the fallback stays empty rather than turning into the root "/".
void TBaseFrm::SetExecutableFolder(std::string folder) {
  executableFolder_ = folder.empty() ? tolvarix::ExecutableFolder() : std::move(folder);
  if (!executableFolder_.empty() && executableFolder_.back() != '/') executableFolder_ += '/';
}

std::string TBaseFrm::TranslationFilePath() const {
  return FileToRead(executableFolder_, kTranslationFileName);
}

void TBaseFrm::FormCreate() {
  // The flag is set before any work, so a sequence that ended early is not run again.
  if (created_) return;
  created_ = true;
  lookAndFeel_ = new TLookAndFeel(this, this, "XPMenu1");
  lookAndFeel_->SetActive(true);
  Language = std::make_unique<TeLanguage>(context_.locale);
  // From here a failure ends the sequence; the window opens with what it has by then.
  try {
    ScanForm(*Language, *this, true);
    Language->AddText("FormCaption", caption_);
    // This call is virtual: FormCreate run from the base constructor would reach only the empty
    // version.
    RegisterTexts();
    TranslateFromFile();
  } catch (...) {
  }
}

void TBaseFrm::TranslateFromFile() {
  const std::string path = TranslationFilePath();
  if (!IsExistingFile(path)) return;
  // A file that cannot be read or lacks the section leaves the window as designed.
  if (!ReadIni(*Language, path, Name(), Page())) return;
  ScanForm(*Language, *this, false);
  SetCaption(Language->GetText("FormCaption"));
}

void TBaseFrm::FormDestroy() { Language.reset(); }

QRect TBaseFrm::PlaceOnScreen(const QRect& frame, const QRect& available) {
  // Bounding the size first keeps each upper limit below from falling under its lower one, which
  // std::clamp requires. A 684-wide frame at left 1500 on an area 0 to 1920 moves to 1236.
  QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
  placed.moveLeft(std::clamp(placed.left(), available.left(),
                             available.left() + available.width() - placed.width()));
  placed.moveTop(std::clamp(placed.top(), available.top(),
                            available.top() + available.height() - placed.height()));
  return placed;
}

void TBaseFrm::showEvent(QShowEvent* event) {
  KeepTitlesExact();
  QWidget::showEvent(event);
  // Only the first show from within the program places the window, so hiding and showing it again
  // keeps its position.
  if (placed_ || event->spontaneous()) return;
  placed_ = true;
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    const QRect placed = PlaceOnScreen(frame, screen->availableGeometry());
    // resize() takes the size without the frame, so only the excess is subtracted: a frame 30 too
    // tall makes a 513-high window 483.
    if (placed.size() != frame.size()) resize(size() - (frame.size() - placed.size()));
    move(placed.topLeft());
  }
}

}  // namespace tolvarix
