// Every text the system shows, under a UTF-8 and a GBK locale in one process: each must
// be in the locale's code page, so that it shows the same words in both.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "common/operation_context.h"
#include "tidy/frame/report_forms.h"

namespace tolvarix {
namespace {

// The texts shown in `locale`, each with a name for the failure message.
std::vector<std::pair<std::string, std::string>> ShownTexts(const OperationContext& context) {
  const CodePage& page = context.locale.Page();
  TeLanguage texts(context.locale);
  RegisterMainWindowTexts(texts, page);
  std::vector<std::pair<std::string, std::string>> shown;
  for (const std::string& key : texts.Keys()) shown.emplace_back(key, texts.GetText(key));
  shown.emplace_back("counts report", CountsReport(texts, 3, 5));
  shown.emplace_back("plain report", PlainReport(texts));
  shown.emplace_back("exclusion report", ExclusionReport(texts, page, 3, 5, 2));
  shown.emplace_back("source blank", CheckPathsMessage("", "out.txt", texts));
  shown.emplace_back("output blank", CheckPathsMessage("in.txt", " ", texts));
  shown.emplace_back("both blank", CheckPathsMessage("\r\n", "", texts));
  const std::vector<FailedOutput> failed(
      12, {"/no/such/folder/out.txt", "cannot create: No such file or directory"});
  shown.emplace_back("save failure", SaveErrorReport(texts, page, failed, 10));
  return shown;
}

TEST(ShownTextsTest, EveryShownTextIsInTheCodePageOfItsLocale) {
  const OperationContext utf8{SystemLocale::FromName("zh_CN.UTF-8")};
  const OperationContext gbk{SystemLocale::FromName("zh_CN.GBK")};
  ASSERT_TRUE(utf8.locale.Page().IsUtf8());
  ASSERT_TRUE(gbk.locale.Page().IsDoubleByte());
  const auto utf8Texts = ShownTexts(utf8);
  const auto gbkTexts = ShownTexts(gbk);
  ASSERT_EQ(utf8Texts.size(), gbkTexts.size());
  for (size_t i = 0; i < utf8Texts.size(); ++i) {
    const auto& [name, utf8Text] = utf8Texts[i];
    const std::string& gbkText = gbkTexts[i].second;
    ASSERT_EQ(name, gbkTexts[i].first);
    EXPECT_FALSE(utf8Text.empty()) << name;
    for (const auto& [context, text] : {std::pair{&utf8, utf8Text}, std::pair{&gbk, gbkText}}) {
      const CodePage& page = context->locale.Page();
      for (char32_t c : page.Decode(text)) {
        EXPECT_FALSE(CodePage::IsEscape(c)) << name << " in " << page.Name() << ": " << text;
      }
    }
    // The same words in both: the GBK bytes show what the UTF-8 ones say.
    EXPECT_EQ(gbk.locale.Page().ToUtf8(gbkText), utf8Text) << name;
    EXPECT_EQ(gbk.locale.Page().FromUtf8(utf8Text), gbkText) << name;
  }
  // The fixed end of the exclusion report is GBK's full-width "!" too.
  for (const auto& [name, text] : gbkTexts) {
    if (name == "exclusion report") {
      EXPECT_TRUE(text.ends_with("]\xA3\xA1")) << text;
    }
  }
}

}  // namespace
}  // namespace tolvarix
