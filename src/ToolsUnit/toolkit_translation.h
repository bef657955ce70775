#pragma once
// The toolkit's own texts (message box buttons, file dialogs, the edit boxes' context
// menus) in the window's language: Chinese while the window shows its designed texts,
// the translation file's language when the file replaces them.

#include <QString>
#include <QTranslator>

#include <string>

namespace tolvarix {

// The locale name of Qt's translation to load: "zh_CN" unless `translationFile` exists
// and holds the window's section; then what its "Language" line names ("en", "de",
// "zh_TW", ...), English when it names none. Never the system locale's: a German system
// with the English file gets English buttons.
QString ToolkitLanguage(const std::string& translationFile);

// Loads qtbase_<language>.qm from Qt's translations folder and installs it on the
// application object, which owns it. Null when Qt has no translation for the language
// (the toolkit then speaks English).
QTranslator* InstallToolkitTranslation(const std::string& translationFile);

}  // namespace tolvarix
