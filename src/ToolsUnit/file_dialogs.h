#pragma once
// The file dialogs of the tidy page. TFileDialog is one dialog of the window: it lives as
// long as the window and starts each use at the file last chosen in it. The dialogs
// themselves come from an IFileChooser, Qt's by default, so tests can answer them.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace tolvarix {

class IFileChooser {
 public:
  virtual ~IFileChooser() = default;
  // Several existing files, full paths in the dialog's order; nothing when cancelled.
  virtual std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title,
                                               const QString& startFile) = 0;
  // One file to write, full path; nothing when cancelled. Never asks about overwriting.
  virtual std::optional<QString> SaveFile(QWidget* parent, const QString& title,
                                          const QString& startFile) = 0;
  // The toolkit's plain message: the text under the application title, OK, no icon.
  virtual void ShowPlainMessage(QWidget* parent, const QString& text) = 0;
};

// Qt's own dialogs: resizable, no filter, no default extension.
class QtFileChooser : public IFileChooser {
 public:
  std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title,
                                       const QString& startFile) override;
  std::optional<QString> SaveFile(QWidget* parent, const QString& title,
                                  const QString& startFile) override;
  void ShowPlainMessage(QWidget* parent, const QString& text) override;
};

class TFileDialog {
 public:
  enum class Kind { kOpen, kSave };
  // `title` is UTF-8; empty gives the dialog's own title.
  explicit TFileDialog(Kind kind, std::string_view title = {});

  // Shows the dialog. The chosen full paths as the file system spells them; nothing when
  // cancelled. `chooser` null means Qt's dialogs.
  std::optional<std::vector<std::string>> Execute(IFileChooser* chooser, QWidget* parent);

  void SetTitle(const QString& title) { title_ = title; }

  // The file chosen last, where the next use starts; empty before the first choice.
  const std::string& FileName() const { return fileName_; }

 private:
  Kind kind_;
  QString title_;
  std::string fileName_;
};

}  // namespace tolvarix
