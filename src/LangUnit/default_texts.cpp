#include "LangUnit/default_texts.h"

#include "LangUnit/main_window_english.h"
#include "LangUnit/te_language.h"

namespace tolvarix {

void RegisterMainWindowTexts(TeLanguage& language, const CodePage& page) {
  for (const DefaultText& t : kMainWindowTexts) language.AddText(t.key, page.FromUtf8(t.text));
}

void RegisterMainWindowTexts(TeLanguage& language, const CodePage& page, TextLanguage wanted) {
  if (wanted == TextLanguage::kEnglish) {
    for (const DefaultText& t : kMainWindowEnglish) language.AddText(t.key, page.FromUtf8(t.text));
  }
  // What English lacks stays Chinese; a key registered above keeps its English.
  RegisterMainWindowTexts(language, page);
}

}  // namespace tolvarix
