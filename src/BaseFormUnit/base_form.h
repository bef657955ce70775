#pragma once
// TBaseFrm: the base of the program's windows. It owns the window's language table and,
// in FormCreate, reads the control captions into it and applies ToolsBig5.ini when the
// file stands in the program's folder.

#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "LangUnit/ini_reader.h"
#include "LangUnit/te_language.h"
#include "common/operation_context.h"
#include "widgets/t_component.h"
#include "widgets/t_look_and_feel.h"

namespace tolvarix {

class TBaseFrm : public QWidget, public TControl {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 684;
  static constexpr int kDesignHeight = 513;

  // `context` is the window's locale and temporary files; it outlives the form.
  // `name` is the form's component name, the section of the translation file and the
  // prefix of its controls' keys. `executableFolder` (with a trailing separator) is where
  // the translation file is looked for; empty means the running program's folder.
  explicit TBaseFrm(const OperationContext& context, std::string_view name = "BaseFrm",
                    std::string executableFolder = {}, QWidget* parent = nullptr);
  ~TBaseFrm() override;

  QWidget* Widget() override { return this; }

  const OperationContext& Context() const { return context_; }
  // The window's code page, in which its controls hold their texts.
  const CodePage& Page() const { return context_.locale.Page(); }

  // The window caption as code-page bytes; shown exactly, nothing appended.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);

  const std::string& ExecutableFolder() const { return executableFolder_; }
  void SetExecutableFolder(std::string folder);
  // ToolsBig5.ini beside the program, else in the user's configuration folder.
  std::string TranslationFilePath() const;

  // The create sequence: look and feel, Language, harvest, FormCaption, RegisterTexts,
  // and the translation file when present. Failures after Language exists are swallowed
  // and end the sequence. Runs once; a derived form calls it at its own step.
  void FormCreate();
  // Releases Language.
  void FormDestroy();

  TLookAndFeel* LookAndFeel() const { return lookAndFeel_; }

  // Where a window's frame goes on a screen's available area: as asked when it fits,
  // otherwise moved and, if need be, shrunk so that all of it, title bar included, is on
  // the screen.
  static QRect PlaceOnScreen(const QRect& frame, const QRect& available);

  // The derived window's default texts, added to Language; empty here.
  virtual void RegisterTexts() {}

  std::unique_ptr<TeLanguage> Language;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void TranslateFromFile();

  const OperationContext& context_;
  std::string caption_;
  std::string executableFolder_;
  TLookAndFeel* lookAndFeel_ = nullptr;
  bool created_ = false;
  bool placed_ = false;
};

}  // namespace tolvarix
