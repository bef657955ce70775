// ToolsBig5.ini beside the executable: what it changes in the main window, what it
// leaves, the caption once the window is shown, and the English file we ship.

#include <filesystem>

#include "LangUnit/ini_reader.h"
#include "common/version.h"
#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

// Puts a ToolsBig5.ini into the fixture's folder, builds the window and checks which captions,
// fonts, widths and table texts have changed. The file is read during construction, so it must be
// in place before Window() builds the form, or the form must be reset and built again. A key in
// the file replaces the designed text, even with an empty value, and a missing key leaves it
// alone.
const std::string kEnglishFile =
    std::string(TOLVARIX_SOURCE_DIR) + "/translations/en/ToolsBig5.ini";

TEST_F(WindowTest, TranslationReplacesWhatTheFileGivesAndKeepsTheRest) {
  // Section and keys are in mixed case, with spaces around one equals sign and quotes around one
  // value; none of that may stop a match or show up in the text.
  dir.Write("ToolsBig5.ini",
            "[toolsfrm]\r\n"
            "toolsfrm.button7 = Sort\r\n"
            "ToolsFrm.Label9=\r\n"
            "fisn4=\"Done.\"\r\n"
            "ToolsFrm.StatusBar1=left right,third\r\n");
  TToolsFrm& w = Window();

  EXPECT_EQ(w.Button7->Caption(), "Sort");
  EXPECT_EQ(w.Language->GetText("ToolsFrm.Button7"), "Sort");
  EXPECT_EQ(w.Label9->Caption(), "");                     // an explicit empty value blanks
  EXPECT_EQ(w.Button6->Caption(), "同一域名在一起输出");  // a missing key keeps its text
  EXPECT_EQ(w.Language->GetText("Fisn1"), "整理完成！最后输出总个数[");
  // The value splits at the space as well as at the comma. The bar has two panels, so "third" is
  // not shown.
  EXPECT_EQ(w.StatusBar1->Panel(0).Text, "left");
  EXPECT_EQ(w.StatusBar1->Panel(1).Text, "right");
  // Applying switches fonts to the default face and widens labels for it.
  EXPECT_EQ(w.Button7->Font().Name, "MS Sans Serif");
  EXPECT_EQ(w.Label9->Width(), 170 + 6);

  w.edtSourceAddr->SetText(dir.Write("a.txt", "a\n"));
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  w.SpinEdit1->SetText("5");
  // A full run on a one-line source brings up the finishing box, which must show the translated
  // Fisn4 without its quotes.
  w.Button8->Click();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Done."});
}

TEST_F(WindowTest, FileWithoutTheSectionLeavesTheWindowAsDesigned) {
  dir.Write("ToolsBig5.ini", "[Other]\r\nToolsFrm.Button6=Group\r\nFisn4=x\r\n");
  TToolsFrm& w = Window();
  EXPECT_EQ(w.Button6->Caption(), "同一域名在一起输出");
  EXPECT_EQ(w.Language->GetText("Fisn4"), "整理完成！");
  // Font and width stay as designed too: keys under another section do not set off any of the
  // translation's adjustments.
  EXPECT_EQ(w.Button6->Font().Name, "宋体");
  EXPECT_EQ(w.Label9->Width(), 170);
}

TEST_F(WindowTest, CaptionAfterShowIsTheEditionCaption) {
  dir.Write("ToolsBig5.ini", "[ToolsFrm]\r\nFormCaption=Some other caption\r\n");
  TToolsFrm& w = Window();
  // The file's caption holds only until the window is shown; showing it sets the edition caption
  // in the title and in lblCaption.
  EXPECT_EQ(w.Caption(), "Some other caption");
  EXPECT_EQ(w.lblCaption->Caption(), "");

  ShowQuietly(w);

  EXPECT_EQ(w.Caption(), "Tolvarix--专用版");
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Tolvarix--专用版"));
  EXPECT_EQ(w.lblCaption->Caption(), "Tolvarix--专用版");
  EXPECT_FALSE(w.Label25->Visible());
  EXPECT_TRUE(w.Panel3->Visible());
  EXPECT_EQ(w.frameGeometry().size(), QSize(TToolsFrm::kOuterWidth, TToolsFrm::kOuterHeight));
  w.hide();
}

TEST_F(WindowTest, EnglishFileCoversEveryKeyInPlainAscii) {
  std::optional<IniFile> english = IniFile::Load(kEnglishFile, CodePage::Utf8());
  ASSERT_TRUE(english.has_value()) << kEnglishFile;
  const std::string bytes = TempDir::Read(kEnglishFile);
  // The cast matters where char is signed: a byte such as 0xE4 would be negative there and pass as
  // below 0x80.
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

  // A copy taken from the untranslated window, so it survives the reset below.
  std::vector<std::string> keys = Window().Language->Keys();
  EXPECT_EQ(keys.size(), Window().Language->KeyCount());
  for (const std::string& key : keys) {
    std::optional<std::string> text = english->Find("ToolsFrm", key);
    ASSERT_TRUE(text.has_value()) << key;
    // An empty entry would blank its control, so being present is not enough.
    EXPECT_FALSE(text->empty()) << key;
  }

  // Copied beside the executable, it gives an English window.
  form.reset();
  std::filesystem::copy_file(kEnglishFile, dir.Path("ToolsBig5.ini"));
  TToolsFrm& w = Window();
  for (const std::string& key : keys) {
    EXPECT_EQ(w.Language->GetText(key), *english->Find("ToolsFrm", key)) << key;
  }
  EXPECT_EQ(w.Button6->Caption(), *english->Find("ToolsFrm", "ToolsFrm.Button6"));
  // Texts made of table words and the code's own parts are English too.
  EXPECT_EQ(w.lblVersion->Caption(), "Version " + std::string(kVersion));
  struct TitleSeen : IFileChooser {
    std::optional<QStringList> OpenFiles(QWidget*, const QString& t, const QString&) override {
      title = t;
      // Answers as a cancelled dialog, so the click goes no further than asking for files under
      // the recorded title.
      return std::nullopt;
    }
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override {
      return std::nullopt;
    }
    void ShowPlainMessage(QWidget*, const QString&) override {}
    QString title;
  } chooser;
  w.FileChooser = &chooser;
  w.Button11Click();
  EXPECT_EQ(chooser.title, QStringLiteral("Open"));
  EXPECT_EQ(w.TabSheet1->Caption(), *english->Find("ToolsFrm", "ToolsFrm.TabSheet1"));
}

}  // namespace
}  // namespace tolvarix::testing
