#include "ToolsUnit/toolkit_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <memory>

namespace tolvarix {

QString ToolkitLanguage(bool translationFileInUse) {
  return translationFileInUse ? QLocale::system().name() : QStringLiteral("zh_CN");
}

QTranslator* InstallToolkitTranslation(bool translationFileInUse) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(ToolkitLanguage(translationFileInUse)), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  translator->setParent(QCoreApplication::instance());
  QCoreApplication::installTranslator(translator.get());
  return translator.release();
}

}  // namespace tolvarix
