/*
 * Chooses the language of Qt's own texts from the translation file, then loads and installs the
 * matching Qt catalogue. The application object must exist before InstallToolkitTranslation runs,
 * since it becomes the translator's parent.
 */
#include "ToolsUnit/toolkit_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <memory>
#include <optional>

#include "LangUnit/ini_reader.h"
#include "common/path_helpers.h"

namespace tolvarix {

QString ToolkitLanguage(const std::string& translationFile) {
  QString chinese = QStringLiteral("zh_CN");
  if (translationFile.empty() || !IsExistingFile(translationFile)) return chinese;
  // The name is ASCII in every code page.
  const std::optional<IniFile> file = IniFile::Load(translationFile, CodePage::Utf8());
  if (!file || !file->HasSection(kTranslationSection)) return chinese;
  const std::string named = file->ReadString(kTranslationSection, "Language", "");
  if (named.empty()) return QStringLiteral("en");
  return QString::fromStdString(named);
}

QTranslator* InstallToolkitTranslation(const std::string& translationFile) {
  const QString language = ToolkitLanguage(translationFile);
  // English is the toolkit's own; its file would only be empty.
  if (language == QStringLiteral("en") || language.startsWith(QStringLiteral("en_"))) {
    return nullptr;
  }
  auto translator = std::make_unique<QTranslator>();
  // Loading by QLocale also tries less specific names, so "de_AT" can be served by qtbase_de.
  if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  // From here the application deletes the translator, so callers must not. On the failed load
  // above, the unique_ptr still frees it.
  translator->setParent(QCoreApplication::instance());
  QCoreApplication::installTranslator(translator.get());
  return translator.release();
}

}  // namespace tolvarix
