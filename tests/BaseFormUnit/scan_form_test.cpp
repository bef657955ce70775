/*
 * Checks how a form's designed texts are harvested into its language table and then replaced from
 * a translation file. The scan tests put ToolsBig5.ini into a temporary folder, or leave it out,
 * build a TestFrm on that folder and run FormCreate, which does the whole sequence. They then
 * compare the table with what the controls show. The remaining tests cover the component keys and
 * the base form's own design.
 */
#include <QApplication>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "BaseFormUnit/base_form.h"
#include "LangUnit/scan_form.h"
#include "common/user_config.h"
#include "support/temp_dir.h"
#include "widgets/widgets.h"
#include "widgets/window_context.h"

namespace tolvarix {
namespace {

using testing::TempDir;

// A small window with one control of each kind the walk knows.
class TestFrm : public TBaseFrm {
 public:
  explicit TestFrm(std::string folder) : TBaseFrm(WindowContext(), "ToolsFrm", std::move(folder)) {
    SetCaption("Test--window");
    Label2 = new TLabel(this, this, "Label2");
    Label2->SetBounds(23, 41, 47, 16);
    Label2->SetCaption("源地址");
    Label30 = new TLabel(this, this, "Label30");
    Label30->SetBounds(23, 60, 100, 16);
    // The tests expect this tagged label to get no key and to keep its text, width and font under
    // a translation.
    Label30->SetTag(10001);
    Label30->SetCaption("untouched");
    Label27 = new TLabel(this, this, "Label27");
    Label27->SetBounds(71, 42, 49, 12);
    Label27->SetCaption(" \t");
    Panel3 = new TPanel(this, this, "Panel3");
    Panel3->SetBounds(0, 381, 393, 28);
    Panel3->SetCaption("panel caption");
    // The form is the owner although the panel is the Qt parent, so the key is "ToolsFrm.Button6"
    // and not one under Panel3.
    Button6 = new TButton(this, Panel3, "Button6");
    Button6->SetCaption("同一域名在一起输出");
    Edit1 = new TEdit(this, Panel3, "Edit1");
    Edit1->SetText("keyword");
    Edit1->SetImeName("Chinese (Simplified)");
    SpeedButton43 = new TSpeedButton(this, this, "SpeedButton43");
    SpeedButton43->SetCaption("刷新");
    StatusBar1 = new TStatusBar(this, this, "StatusBar1");
    StatusBar1->AddPanel(300, "");
    StatusBar1->AddPanel(200, "second");
    Pages = new TPageControl(this, this, "RzPageControl1");
    TabSheet1 = new TTabSheet(this, Pages, "TabSheet1");
    TabSheet1->SetCaption("整理");
    TabSheet8 = new TTabSheet(this, Pages, "TabSheet8");
    TabSheet8->SetCaption("关于系统");
    // A hidden tab, with a hidden label on it, shows that the walk does not depend on what is
    // visible.
    TabSheet8->SetTabVisible(false);
    Label18 = new TLabel(this, TabSheet8, "Label18");
    Label18->SetBounds(10, 10, 200, 15);
    Label18->SetCaption("on a hidden page");
    Label18->Hide();
  }

  void RegisterTexts() override {
    TBaseFrm::RegisterTexts();
    // Thrown before Fisn4 is added, so the failure test can tell that registration stopped here.
    if (failInRegister) throw std::runtime_error("register failed");
    Language->AddText("Fisn4", "整理完成！");
    // Harvested first, so this default never wins.
    Language->AddText("ToolsFrm.Button6", "ignored default");
  }

  bool failInRegister = false;
  // Plain pointers that are not deleted here: the controls go with the form, their owner.
  TLabel *Label2, *Label30, *Label27, *Label18;
  TPanel* Panel3;
  TButton* Button6;
  TEdit* Edit1;
  TSpeedButton* SpeedButton43;
  TStatusBar* StatusBar1;
  TPageControl* Pages;
  TTabSheet *TabSheet1, *TabSheet8;
};

class ScanFormTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir.Root().string() + "/"; }
  void WriteTranslation(std::string_view text) const { dir.Write("ToolsBig5.ini", text); }
  // The fixture is built anew for each test, so no translation file carries over from one test to
  // the next.
  TempDir dir;
};

TEST_F(ScanFormTest, WithoutTranslationTheDesignStaysAndTextsAreHarvested) {
  TestFrm form(Folder());
  form.FormCreate();
  TeLanguage& lang = *form.Language;
  EXPECT_EQ(lang.GetText("ToolsFrm.Label2"), "源地址");
  EXPECT_EQ(lang.GetText("ToolsFrm.Button6"), "同一域名在一起输出");
  EXPECT_EQ(lang.GetText("ToolsFrm.SpeedButton43"), "刷新");
  EXPECT_EQ(lang.GetText("ToolsFrm.TabSheet1"), "整理");
  EXPECT_EQ(lang.GetText("ToolsFrm.TabSheet8"), "关于系统");
  EXPECT_EQ(lang.GetText("ToolsFrm.Label18"), "on a hidden page");
  // The first panel is empty and leaves no leading comma, so the joined text is "second" and not
  // ",second".
  EXPECT_EQ(lang.GetText("ToolsFrm.StatusBar1"), "second");
  EXPECT_EQ(lang.GetText("FormCaption"), "Test--window");
  EXPECT_EQ(lang.GetText("Fisn4"), "整理完成！");
  for (const char* key : {"ToolsFrm.Label30", "ToolsFrm.Label27", "ToolsFrm.Panel3",
                          "ToolsFrm.Edit1", "ToolsFrm.RzPageControl1", "ToolsFrm.XPMenu1"}) {
    EXPECT_FALSE(lang.HasKey(key)) << key;
  }
  // Seven controls plus FormCaption and Fisn4 make nine; the second text for Button6 reuses its
  // key and adds none.
  EXPECT_EQ(lang.KeyCount(), 9u);

  // The constructor set a name, so an empty one shows that FormCreate clears it even without a
  // translation file.
  EXPECT_EQ(form.Edit1->ImeName(), "");
  EXPECT_EQ(form.Edit1->Text(), "keyword");
  EXPECT_EQ(form.Label2->Width(), 47);
  EXPECT_EQ(form.Label2->Font().Name, "宋体");
  EXPECT_EQ(form.Font().Charset, kGb2312Charset);
  EXPECT_EQ(form.windowTitle(), QString("Test--window"));
  ASSERT_NE(form.LookAndFeel(), nullptr);
  EXPECT_TRUE(form.LookAndFeel()->Active());
  EXPECT_EQ(form.Components().back(), form.LookAndFeel());
}

TEST_F(ScanFormTest, TranslationReplacesTextsAndSetsTheDefaultFont) {
  // The section and the label2 key are in lower case, so the test also requires a lookup that
  // ignores case. The "should not show" entries must have no effect on their controls.
  WriteTranslation(
      "[toolsfrm]\r\n"
      "FormCaption=Translated window\r\n"
      "toolsfrm.label2=Sources\r\n"
      "ToolsFrm.Label27=should not show\r\n"
      "ToolsFrm.Label30=should not show\r\n"
      "ToolsFrm.Panel3=should not show\r\n"
      "ToolsFrm.Edit1=should not show\r\n"
      "ToolsFrm.Button6=Group by domain(&G)\r\n"
      "ToolsFrm.TabSheet8=About\r\n"
      "ToolsFrm.Label18=Hidden page text\r\n"
      "Fisn4=Done!\r\n");
  TestFrm form(Folder());
  form.FormCreate();

  EXPECT_EQ(form.Label2->Caption(), "Sources");
  EXPECT_EQ(form.Button6->Caption(), "Group by domain(&G)");
  EXPECT_EQ(form.TabSheet8->Caption(), "About");
  // TabSheet8 was added second and keeps index 1 although its tab is hidden. The tab's text is
  // held by Qt apart from Caption(), so both are checked.
  EXPECT_EQ(form.Pages->tabText(1), QString("About"));
  EXPECT_EQ(form.Label18->Caption(), "Hidden page text");
  EXPECT_EQ(form.Language->GetText("Fisn4"), "Done!");
  EXPECT_EQ(form.Caption(), "Translated window");
  EXPECT_EQ(form.windowTitle(), QString("Translated window"));
  // Keys the file lacks keep their designed texts.
  EXPECT_EQ(form.SpeedButton43->Caption(), "刷新");
  EXPECT_EQ(form.TabSheet1->Caption(), "整理");
  // The file's texts for controls that harvest nothing are never asked for; a blank
  // caption registered no key, so it receives the empty text.
  EXPECT_EQ(form.Label27->Caption(), "");
  EXPECT_EQ(form.Label30->Caption(), "untouched");
  EXPECT_EQ(form.Panel3->Caption(), "panel caption");
  EXPECT_EQ(form.Edit1->Text(), "keyword");

  // Labels that take part in the translation get wider, even on a hidden page; Label30 stays at
  // 100.
  EXPECT_EQ(form.Label2->Width(), 47 + kLabelWidening);
  EXPECT_EQ(form.Label18->Width(), 200 + kLabelWidening);
  EXPECT_EQ(form.Label30->Width(), 100);
  EXPECT_EQ(form.Label30->Font().Name, "宋体");

  // The default font also reaches controls whose text is left alone, such as Edit1 and Panel3.
  for (TControl* c : std::initializer_list<TControl*>{
           &form, form.Label2, form.Button6, form.Edit1, form.SpeedButton43, form.Panel3,
           form.StatusBar1, form.Pages, form.TabSheet1}) {
    EXPECT_EQ(c->Font().Name, "MS Sans Serif") << c->Name();
    EXPECT_EQ(c->Font().Charset, kDefaultCharset) << c->Name();
    EXPECT_EQ(c->Font().Height, -12) << c->Name();
  }
  // These two fonts belong to the application and not to the form, so they outlast this test.
  EXPECT_EQ(QApplication::font("QMenu").family(), QString("MS Sans Serif"));
  EXPECT_EQ(QToolTip::font().family(), QString("MS Sans Serif"));
}

TEST_F(ScanFormTest, BlankCaptionReceivesTheEmptyText) {
  // The file holds nothing for either label. Label2 then falls back on its harvested text, while
  // Label27 has no key to fall back on.
  WriteTranslation("[ToolsFrm]\nFisn4=x\n");
  TestFrm form(Folder());
  form.Label27->SetCaption("  ");
  form.FormCreate();
  EXPECT_EQ(form.Label27->Caption(), "");
  EXPECT_EQ(form.Label2->Caption(), "源地址");
}

TEST_F(ScanFormTest, StatusBarTextsJoinAndSplitAsCommaText) {
  struct Case {
    const char* value;
    const char* first;
    const char* second;
  };
  // A blank separates parts just as a comma does, so the first value has three parts and "third"
  // finds no panel. A value with one part leaves the second panel as designed, and quotes keep
  // blanks and commas inside a part.
  const Case cases[] = {
      {"left right,third", "left", "right"},
      {"solo", "solo", "second"},
      {"\"with blank\",\"a,b\",rest", "with blank", "a,b"},
      {"", "", "second"},
  };
  for (const Case& c : cases) {
    WriteTranslation(std::string("[ToolsFrm]\nToolsFrm.StatusBar1=") + c.value + "\n");
    TestFrm form(Folder());
    form.FormCreate();
    EXPECT_EQ(form.StatusBar1->Panel(0).Text, c.first) << c.value;
    EXPECT_EQ(form.StatusBar1->Panel(1).Text, c.second) << c.value;
  }

  TestFrm form(Folder());
  form.StatusBar1->SetPanelText(0, "text");
  form.StatusBar1->SetPanelText(1, "");
  TeLanguage lang;
  // Called directly with true, the scan collects texts into lang. An empty last panel still leaves
  // its comma, unlike an empty first one.
  ScanForm(lang, form, true);
  EXPECT_EQ(lang.GetText("ToolsFrm.StatusBar1"), "text,");
}

TEST_F(ScanFormTest, UnusableTranslationFileLeavesTheWindowAsDesigned) {
  // The first pass has a readable file without this form's section; in the second, null puts a
  // directory where the file should be.
  for (const char* content :
       std::initializer_list<const char*>{"[OtherFrm]\nToolsFrm.Label2=x\n", nullptr}) {
    // Clears what the previous pass left, since a file in the way would make create_directory
    // fail.
    std::filesystem::remove_all(dir.Path("ToolsBig5.ini"));
    if (content) {
      WriteTranslation(content);
    } else {
      std::filesystem::create_directory(dir.Path("ToolsBig5.ini"));
    }
    TestFrm form(Folder());
    form.FormCreate();
    EXPECT_EQ(form.Label2->Caption(), "源地址");
    // An unchanged width shows that the labels are not widened when no translation is applied.
    EXPECT_EQ(form.Label2->Width(), 47);
    EXPECT_EQ(form.Label2->Font().Name, "宋体");
    EXPECT_EQ(form.Language->GetText("ToolsFrm.Label2"), "源地址");
  }
}

TEST_F(ScanFormTest, AFailureEndsTheSequenceSilently) {
  WriteTranslation("[ToolsFrm]\nToolsFrm.Label2=x\nFormCaption=y\n");
  TestFrm form(Folder());
  form.failInRegister = true;
  // The exception from RegisterTexts must not leave FormCreate. The file's "x" and "y" never reach
  // the window, but the texts harvested before the throw stay in the table until FormDestroy drops
  // it.
  EXPECT_NO_THROW(form.FormCreate());
  ASSERT_NE(form.Language, nullptr);
  EXPECT_EQ(form.Language->GetText("FormCaption"), "Test--window");
  EXPECT_FALSE(form.Language->HasKey("Fisn4"));
  EXPECT_EQ(form.Label2->Caption(), "源地址");
  EXPECT_EQ(form.Caption(), "Test--window");
  form.FormDestroy();
  EXPECT_EQ(form.Language, nullptr);
}

TEST(ComponentKeyTest, OwnerNameDotComponentName) {
  TBaseFrm form(WindowContext(), "ToolsFrm");
  // Both buttons are declared after the form and so are destroyed before it; otherwise their Qt
  // parent would delete objects that live on the stack.
  TButton button(&form, &form, "Button6");
  TButton nameless(nullptr, &form);
  EXPECT_EQ(ComponentKey(&form, button), "ToolsFrm.Button6");
  // Without an owner and a name both halves are empty and only the dot is left.
  EXPECT_EQ(ComponentKey(nullptr, nameless), ".");
}

TEST(BaseFormTest, DesignAndExactCaption) {
  // Qt can append the display name to the title a window shows. windowTitle() does not include
  // that suffix, so the test also checks at the end that the name has been emptied.
  QGuiApplication::setApplicationDisplayName("Tolvarix");
  TBaseFrm form(WindowContext(), "BaseFrm", "/nonexistent/");
  EXPECT_EQ(form.width(), TBaseFrm::kDesignWidth);
  EXPECT_EQ(form.height(), TBaseFrm::kDesignHeight);
  EXPECT_EQ(form.Color(), QColor(235, 238, 243));
  EXPECT_EQ(form.Font().PixelSize(), 12);
  // A folder that is no portable copy of the user's: the configuration folder's file.
  EXPECT_EQ(form.TranslationFilePath(), UserConfigFolder() + "ToolsBig5.ini");
  form.SetCaption("Tolvarix--专用版");
  form.show();
  EXPECT_EQ(form.windowTitle(), QString("Tolvarix--专用版"));
  EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty());
}

}  // namespace
}  // namespace tolvarix
