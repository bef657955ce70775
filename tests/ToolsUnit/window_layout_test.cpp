// The main window as designed: its components in design order, their places, the
// start-up state and the texts it harvests.

#include <QCoreApplication>
#include <QRect>

#include <algorithm>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

// Compares a freshly built main window with fixed tables of its design: component order, geometry,
// start-up state, tab order and the texts in its language table. The fixture gives each test a new
// window in an empty folder, so no translation file alters captions, fonts or widths. The tables
// are literal values, so adding, moving or renaming a listed control means changing them as well.
// Apart from the resize check, the window is read without being shown.
TEST_F(WindowTest, ComponentsAreOwnedInDesignOrder) {
  TToolsFrm& w = Window();
  std::vector<std::string> names;
  for (TComponent* c : w.Components()) {
    // With this name filtered out, WebBrowser2 may come anywhere in the order without failing the
    // comparison.
    if (c->Name() != "WebBrowser2") names.push_back(c->Name());
  }
  const std::vector<std::string> expected{
      "RzPageControl1", "TabSheet1",  "Label28",    "Button16",      "Label25",       "Button11",
      "Label2",         "Label27",    "Label18",    "edtSourceAddr", "Label3",        "Label24",
      "Button12",       "edtOutAddr", "Label4",     "Button6",       "Label26",       "Label5",
      "Button7",        "Label9",     "Label7",     "Button9",       "Label10",       "Label8",
      "Button8",        "Label13",    "SpinEdit1",  "Label14",       "Label11",       "Button10",
      "Label12",        "Label19",    "Button13",   "Button14",      "edtExceptFile", "Label20",
      "Button15",       "Label21",    "Edit1",      "Label23",       "Label22",       "Panel3",
      "Label29",        "Button17",   "Edit2",      "Label16",       "Panel1",        "Label17",
      "Animate1",       "TabSheet8",  "lblCaption", "eLabel3",       "Label44",       "Label15",
      "lblVersion",     "TabSheet10", "Panel6",     "SpeedButton43", "StatusBar1",    "XPMenu1"};
  // Comparing whole lists catches a missing, an extra and a swapped component alike.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(w.Name(), "ToolsFrm");
}

TEST_F(WindowTest, ControlsStandWhereDesignedAndStayOnResize) {
  TToolsFrm& w = Window();
  // Each rectangle is x, y, width, height relative to the control's parent widget, so small values
  // such as (38, 2) for Button17 need not lie near the window's corner.
  const std::vector<std::pair<TControl*, QRect>> places{
      {w.Button16, {587, 17, 74, 19}},        {w.edtSourceAddr, {23, 57, 639, 107}},
      {w.Label18, {138, 42, 431, 15}},        {w.edtOutAddr, {23, 180, 561, 20}},
      {w.Button6, {38, 200, 135, 23}},        {w.SpinEdit1, {197, 282, 112, 21}},
      {w.edtExceptFile, {320, 335, 264, 20}}, {w.Label22, {422, 360, 256, 38}},
      {w.Panel3, {0, 381, 393, 28}},          {w.Button17, {38, 2, 135, 23}},
      {w.Edit2, {208, 6, 121, 20}},           {w.Label16, {16, 415, 385, 29}},
      {w.Panel1, {401, 398, 218, 47}},        {w.Animate1, {141, 0, 80, 50}},
      {w.lblCaption, {22, 22, 525, 27}},      {w.Label15, {22, 354, 531, 39}},
      {w.SpeedButton43, {7, 1, 56, 19}},
  };
  // Run once before the window is shown and again after it has been enlarged, so a control that
  // stretches or drifts with the window fails the second time.
  auto check = [&] {
    for (const auto& [control, rect] : places) {
      EXPECT_EQ(control->Widget()->geometry(), rect) << control->Name();
    }
    // Label4 is held to its corner only; its size is left open.
    EXPECT_EQ(w.Label4->Left(), 23);
    EXPECT_EQ(w.Label4->Top(), 205);
    // A wrapped label may grow downwards to hold its lines in the faces found here.
    EXPECT_EQ(w.Label26->Widget()->geometry().topLeft(), QPoint(195, 201));
    EXPECT_EQ(w.Label26->Width(), 419);
    EXPECT_GE(w.Label26->Height(), 31);
  };
  check();
  ShowQuietly(w);
  w.resize(900, 700);
  // Lets pending resize and layout events run before the positions are read again.
  QCoreApplication::processEvents();
  check();
  // Only these two follow the window. The status bar keeps its 19 pixels at the bottom and the
  // page control gets the rest: 700 - 19 = 681.
  EXPECT_EQ(w.RzPageControl1->Widget()->geometry(), QRect(0, 0, 900, 681));
  EXPECT_EQ(w.StatusBar1->Widget()->geometry(), QRect(0, 681, 900, 19));
}

TEST_F(WindowTest, StartsOnTheTidyPageWithRowEightAndDefaults) {
  TToolsFrm& w = Window();
  EXPECT_EQ(w.RzPageControl1->ActivePage(), w.TabSheet1);
  // Stops here on a wrong count, before the pages are asked for by index.
  ASSERT_EQ(w.RzPageControl1->PageCount(), 3);
  EXPECT_EQ(w.RzPageControl1->Page(0), w.TabSheet1);
  EXPECT_EQ(w.RzPageControl1->Page(1), w.TabSheet8);
  EXPECT_EQ(w.RzPageControl1->Page(2), w.TabSheet10);
  // The window has not been shown yet, so Visible() has to report the control's own setting, not
  // whether it can be seen on screen.
  EXPECT_TRUE(w.Panel3->Visible());
  EXPECT_FALSE(w.Panel1->Visible());
  EXPECT_FALSE(w.Label25->Visible());
  EXPECT_FALSE(w.Animate1->Active());
  EXPECT_EQ(w.SpinEdit1->Text(), "200000");
  EXPECT_EQ(w.Edit2->Text(), ",");
  EXPECT_EQ(w.edtSourceAddr->LineCount(), 0u);
  EXPECT_EQ(w.Label27->Caption(), "");
  ASSERT_EQ(w.StatusBar1->PanelCount(), 2u);
  EXPECT_EQ(w.StatusBar1->Panel(0).Width, 450);
  EXPECT_EQ(w.StatusBar1->Panel(1).Width, 50);
  EXPECT_EQ(w.Label18->Font().PixelSize(), 11);
  EXPECT_EQ(w.Label18->Font().Color, QColor(0, 128, 0));
  EXPECT_EQ(w.Label16->Font().Color, QColor(255, 0, 0));

  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
}

TEST_F(WindowTest, TabOrderFollowsTheDesign) {
  TToolsFrm& w = Window();
  const std::vector<QWidget*> order{
      w.edtSourceAddr, w.edtOutAddr, w.Button6,  w.Button7,  w.Button8,  w.Button9,
      w.Button10,      w.SpinEdit1,  w.Button11, w.Button12, w.Button13, w.edtExceptFile,
      w.Button14,      w.Button15,   w.Edit1,    w.Button16, w.Button17, w.Edit2};
  // Where each control first comes in the focus chain that starts at the source list.
  std::vector<int> positions;
  // Counts the steps from the source box to each control, starting afresh each time. The chain
  // also holds widgets missing from this list, so only the relative order counts, not the
  // distances. It is a ring, so a control outside it would never be met; the limit of 2000 ends
  // that walk.
  for (QWidget* target : order) {
    int position = 0;
    QWidget* at = w.edtSourceAddr;
    while (at != target && position < 2000) {
      at = at->nextInFocusChain();
      ++position;
    }
    positions.push_back(position);
  }
  // Rising order alone would let equal positions through, so the next check rules them out. As the
  // list is sorted, a last position below 2000 proves that every control was reached.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
  EXPECT_LT(positions.back(), 2000);
}

TEST_F(WindowTest, HarvestsCaptionsAndRegistersTexts) {
  TToolsFrm& w = Window();
  // A sample of the table: control captions under form and control name, and messages under bare
  // keys. The "&" that marks a shortcut letter is part of the stored text.
  const std::vector<std::pair<std::string, std::string>> texts{
      {"ToolsFrm.Button6", "同一域名在一起输出"},
      {"ToolsFrm.Button16", "选择所有(&A)"},
      {"ToolsFrm.Label18",
       "注意：可以输入多个源地址，一行一个。    源地址格式如\"d:\\mail\\mail1.txt\""},
      {"ToolsFrm.Label24", "说明：最后生成的邮件地址文件！如 d:\\mail\\最后生成的邮件地址.txt"},
      {"ToolsFrm.TabSheet1", "整理"},
      {"ToolsFrm.TabSheet8", "关于系统"},
      {"ToolsFrm.TabSheet10", "官方更新"},
      {"ToolsFrm.SpeedButton43", "刷新(&R)"},
      {"ToolsFrm.Label29", "8."},
      {"ToolsFrm.Label17", "正在整理，请稍候..."},
      {"FormCaption", "Tolvarix--专用版"},
      {"Fisn4", "整理完成！"},
      {"BefExit", "确认要退出吗？"},
  };
  for (const auto& [key, text] : texts) EXPECT_EQ(w.Language->GetText(key), text) << key;
  // These controls must not register a key. Each key in the table is also demanded of the English
  // file by the translation tests, so a stray one here would call for a needless entry there.
  for (std::string_view key :
       {"ToolsFrm.Label27", "ToolsFrm.lblCaption", "ToolsFrm.Panel1", "ToolsFrm.Panel3",
        "ToolsFrm.edtOutAddr", "ToolsFrm.Edit2", "ToolsFrm.SpinEdit1", "ToolsFrm.RzPageControl1"}) {
    EXPECT_FALSE(w.Language->HasKey(key)) << key;
  }
  // The same caption is read twice, as the form's UTF-8 string and as the title Qt holds, to catch
  // a wrong conversion between them.
  EXPECT_EQ(w.Caption(), "Tolvarix--专用版");
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Tolvarix--专用版"));
}

}  // namespace
}  // namespace tolvarix::testing
