#include "LangUnit/default_texts.h"

#include "LangUnit/te_language.h"

namespace tolvarix {

void RegisterMainWindowTexts(TeLanguage& language, const CodePage& page) {
  for (const DefaultText& t : kMainWindowTexts) language.AddText(t.key, page.FromUtf8(t.text));
}

}  // namespace tolvarix
