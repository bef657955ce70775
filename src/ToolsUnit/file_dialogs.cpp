/*
 * Shows open and save dialogs and turns their answers into file-system path bytes. Execute decodes
 * the remembered path, passes it to the given chooser or to Qt's, and encodes what was chosen.
 * Only a completed choice updates the remembered path, so cancelling leaves the next starting
 * point as it was.
 */
#include "ToolsUnit/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "common/pub.h"
#include "widgets/qt_text.h"

namespace tolvarix {

namespace {

// Qt's dialogs share one last-visited folder; a dialog not used yet starts in the
// working folder instead of wherever another dialog was last.
QString StartOf(const QString& startFile) {
  return startFile.isEmpty() ? QDir::currentPath() : startFile;
}

}  // namespace

std::optional<QStringList> QtFileChooser::OpenFiles(QWidget* parent, const QString& title,
                                                    const QString& startFile) {
  QStringList files = QFileDialog::getOpenFileNames(parent, title, StartOf(startFile));
  if (files.isEmpty()) return std::nullopt;
  return files;
}

std::optional<QString> QtFileChooser::SaveFile(QWidget* parent, const QString& title,
                                               const QString& startFile) {
  // Qt asks about overwriting by default; the option turns that off, so a caller that wants the
  // question must ask it after the path comes back.
  QString file = QFileDialog::getSaveFileName(parent, title, StartOf(startFile), QString(), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

void QtFileChooser::ShowPlainMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ToQt(Pub.ApplicationTitle()), text, QMessageBox::Ok, parent);
  // By default Qt guesses the format, and a text that looks like HTML would be shown as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

TFileDialog::TFileDialog(Kind kind, std::string_view title)
    : kind_(kind), title_(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))) {}

std::optional<std::vector<std::string>> TFileDialog::Execute(IFileChooser* chooser,
                                                             QWidget* parent) {
  QtFileChooser qtChooser;
  // The local chooser lives until Execute returns, so the reference holds for the whole call. A
  // chooser passed in still belongs to the caller.
  IFileChooser& use = chooser ? *chooser : qtChooser;
  // Paths are handed on as the file system names them, so the files open as chosen.
  const QString start = QFile::decodeName(QByteArray::fromStdString(fileName_));
  std::vector<std::string> chosen;
  if (kind_ == Kind::kSave) {
    std::optional<QString> file = use.SaveFile(parent, title_, start);
    if (!file) return std::nullopt;
    chosen.push_back(QFile::encodeName(*file).toStdString());
  } else {
    std::optional<QStringList> files = use.OpenFiles(parent, title_, start);
    if (!files) return std::nullopt;
    for (const QString& file : *files) chosen.push_back(QFile::encodeName(file).toStdString());
  }
  // Of several files the first is remembered: after "/a/x" and "/a/y" the next use starts at
  // "/a/x". The check covers a chooser that returns an empty list instead of nothing.
  if (!chosen.empty()) fileName_ = chosen.front();
  return chosen;
}

}  // namespace tolvarix
