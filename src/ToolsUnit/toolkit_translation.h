#pragma once
// The toolkit's own texts (message box buttons, file dialogs, the edit boxes' context
// menus) in the window's language: Chinese while the window shows its designed texts,
// the system's language when a translation file replaces them.

#include <QString>
#include <QTranslator>

namespace tolvarix {

// The locale name of Qt's translation to load: "zh_CN", or the system locale's name
// ("en_US", "de_DE", ...) when a translation file is in use.
QString ToolkitLanguage(bool translationFileInUse);

// Loads qtbase_<language>.qm from Qt's translations folder and installs it on the
// application object, which owns it. Null when Qt has no translation for the language
// (the toolkit then speaks English).
QTranslator* InstallToolkitTranslation(bool translationFileInUse);

}  // namespace tolvarix
