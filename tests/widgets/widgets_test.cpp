/*
 * Builds controls on a bare form and checks what they report, both through their own accessors and
 * through the Qt widgets they are. Constructors take an owner first and a container second: the
 * owner keeps the list of components, the container decides placement and the inherited font.
 * Tests make a fresh form on the stack, so no control state passes between them. Most effects are
 * expected as soon as a setter returns; the animation is the exception and needs the event loop to
 * turn. Qt requires a live QApplication before any of these widgets is constructed.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "widgets/widgets.h"

namespace tolvarix {
namespace {

// A bare owner for controls, standing in for a form.
class TestForm : public QWidget, public TControl {
 public:
  // A null owner makes the form the root of its components. The name is synced in the body because
  // virtual calls made while TControl is under construction would not reach Widget() below.
  TestForm() : TControl(nullptr, "TestFrm") { SyncObjectName(); }
  QWidget* Widget() override { return this; }
};

TEST(TComponentTest, OwnerKeepsCreationOrderWhateverTheContainer) {
  TestForm form;
  auto* panel = new TPanel(&form, &form, "Panel3");
  auto* label = new TLabel(&form, panel, "Label29");
  auto* button = new TButton(&form, panel, "Button17");
  ASSERT_EQ(form.ComponentCount(), 3u);
  EXPECT_EQ(form.Component(0), panel);
  EXPECT_EQ(form.Component(1), label);
  EXPECT_EQ(form.Component(2), button);
  // The panel contains the label and the button yet owns neither, as both were given the form as
  // owner.
  EXPECT_EQ(panel->ComponentCount(), 0u);
  EXPECT_EQ(label->Owner(), &form);
  EXPECT_EQ(label->Parent(), panel);
  EXPECT_EQ(label->objectName(), QString("Label29"));
  // The lower-case name finds "Button17", so lookup ignores case.
  EXPECT_EQ(form.FindComponent("button17"), button);

  // Deleting a control must take it off its owner's list, or the form would keep a dangling
  // pointer.
  delete label;
  EXPECT_EQ(form.ComponentCount(), 2u);
  EXPECT_TRUE(panel->IsWindowedControl());
}

TEST(TComponentTest, GraphicControlsAreNotWindowed) {
  TestForm form;
  // Each temporary dies at the end of its statement, well before the form that owns it.
  EXPECT_FALSE(TLabel(&form, &form).IsWindowedControl());
  EXPECT_FALSE(TSpeedButton(&form, &form).IsWindowedControl());
  EXPECT_TRUE(TEdit(&form, &form).IsWindowedControl());
  EXPECT_TRUE(TStatusBar(&form, &form).IsWindowedControl());
  EXPECT_FALSE(TLookAndFeel(&form, &form).IsWindowedControl());
}

TEST(TControlTest, FontIsTheContainersUntilSetAndKeepsDesignedValues) {
  TestForm form;
  TFont designed{"宋体", -12, kGb2312Charset, QColor(), false, false, false};
  form.SetFont(designed);
  auto* panel = new TPanel(&form, &form, "Panel1");
  auto* label = new TLabel(&form, panel, "Label17");
  EXPECT_TRUE(label->ParentFont());
  // The font comes down two levels: the panel has none of its own and passes on the form's.
  EXPECT_EQ(label->Font(), designed);

  TFont own = designed;
  own.Height = -13;
  own.Color = Qt::blue;
  label->SetFont(own);
  EXPECT_FALSE(label->ParentFont());
  EXPECT_EQ(label->Font().Height, -13);
  // A negative Height reaches Qt as its size in pixels, -13 as 13, while Font() keeps the signed
  // value.
  EXPECT_EQ(label->font().pixelSize(), 13);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(panel->Font(), designed);
}

TEST(TLabelTest, AcceleratorsShowLikeTheToolkit) {
  TestForm form;
  TLabel label(&form, &form, "Label1");
  label.SetCaption("Save && &Quit(&Q)");
  // Caption() returns the raw text. For display "&&" becomes one "&" and a single "&" is dropped.
  EXPECT_EQ(label.Caption(), "Save && &Quit(&Q)");
  EXPECT_EQ(label.text(), QString("Save & Quit(Q)"));
}

TEST(TLabelTest, FixedBoundsHoldUnlessAutoSized) {
  TestForm form;
  TLabel label(&form, &form, "Label9");
  label.SetBounds(178, 233, 170, 16);
  label.SetCaption("a much longer caption than the designed width would hold");
  EXPECT_EQ(label.Width(), 170);
  // Switching it on resizes at once, with no new caption needed, and leaves the left edge in
  // place.
  label.SetAutoSize(true);
  EXPECT_EQ(label.Width(), label.sizeHint().width());
  EXPECT_EQ(label.Left(), 178);
}

TEST(TLabelTest, ClicksReachTheHandlers) {
  TestForm form;
  TLabel label(&form, &form, "Label26");
  label.SetBounds(0, 0, 50, 20);
  int clicks = 0, doubleClicks = 0;
  label.OnClick = [&] { ++clicks; };
  label.OnDblClick = [&] { ++doubleClicks; };
  QTest::mouseClick(&label, Qt::LeftButton);
  QTest::mouseDClick(&label, Qt::LeftButton);
  // Bounded from below because a simulated double click also sends plain presses and releases,
  // which can add clicks.
  EXPECT_GE(clicks, 1);
  EXPECT_EQ(doubleClicks, 1);
}

TEST(TMemoTest, LinesFollowTheToolkitRules) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // "\r\n", "\n" and "\r" each end a line. A final break opens no further line, so "a\r\n" is one
  // line, while a lone break is one empty line and empty text has none.
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\rb", {"a", "b"}},
  };
  TestForm form;
  TMemo memo(&form, &form, "edtSourceAddr");
  for (const Case& c : cases) {
    memo.SetText(c.text);
    EXPECT_EQ(memo.Lines(), c.lines) << c.text;
    EXPECT_EQ(memo.LineCount(), c.lines.size()) << c.text;
  }
  memo.SetText("a\r\nb\r\n");
  EXPECT_EQ(memo.Text(), "a\r\nb\r\n");
  EXPECT_EQ(memo.Line(1), "b");
  // An index past the last line gives an empty string.
  EXPECT_EQ(memo.Line(2), "");
}

TEST(TMemoTest, AddingLinesAfterAFinalBreakMakesNoEmptyLine) {
  TestForm form;
  TMemo memo(&form, &form, "edtSourceAddr");
  memo.AddLine("first");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"first"}));
  memo.SetText("a\r\n");
  // The text already ends in a break, so "b" starts right there; adding a second break would put
  // an empty line before it.
  memo.AddLine("b");
  memo.AddLine("");
  memo.AddLine("c");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"a", "b", "", "c"}));
  memo.SetLines({"x", "y"});
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"x", "y"}));
  // Merely joining these with a break would give "x\r\n", which reads back as one line, so the
  // empty last line needs a break of its own.
  memo.SetLines({"x", ""});
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"x", ""})) << "a last empty line stays";
  memo.Clear();
  EXPECT_EQ(memo.LineCount(), 0u);
}

TEST(TMemoTest, OnChangeRunsAfterEveryChange) {
  TestForm form;
  TMemo memo(&form, &form, "edtSourceAddr");
  std::vector<size_t> seen;  // the line count each handler call saw
  memo.OnChange = [&] { seen.push_back(memo.LineCount()); };
  // Updates nest: after two begins, the first end still leaves painting off. The handler is not
  // held back meanwhile and sees counts 1, 2 and 3.
  memo.BeginUpdate();
  memo.BeginUpdate();
  memo.AddLine("a");
  memo.AddLine("b");
  memo.EndUpdate();
  EXPECT_FALSE(memo.updatesEnabled());
  memo.AddLine("c");
  memo.EndUpdate();
  EXPECT_TRUE(memo.updatesEnabled());
  EXPECT_EQ(seen, (std::vector<size_t>{1, 2, 3}));

  seen.clear();
  memo.SetText("x\r\ny");
  // Replacing the text is one change; a separate report for emptying the memo first would show as
  // an extra entry.
  EXPECT_EQ(seen, (std::vector<size_t>{2}));
  seen.clear();
  memo.setFocus();
  QTest::keyClicks(&memo, "zz");
  EXPECT_EQ(seen.size(), 2u);
  memo.Clear();
  EXPECT_EQ(seen.back(), 0u);
}

TEST(TEditTest, TextIsCodePageBytesAndChangesAreReported) {
  TestForm form;
  TEdit edit(&form, &form, "edtOutAddr");
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  edit.SetText("d:\\mail\\out.txt");
  EXPECT_EQ(edit.Text(), "d:\\mail\\out.txt");
  // Setting the text from code counts as a change, just as typing would.
  EXPECT_EQ(changes, 1);
  edit.SetImeName("Chinese (Simplified) - US Keyboard");
  EXPECT_FALSE(edit.ImeName().empty());
}

TEST(TSpinEditTest, ValueReadsTheTextAsASignedDecimal) {
  struct Case {
    const char* text;
    int value;
  };
  // A leading blank and one sign are accepted, but any trailing character makes the whole text 0:
  // "12x" is not 12. Values outside int also give 0 instead of being clamped. The lowest int is
  // written as a subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"200000", 200000},
      {" 500", 500},
      {"-3", -3},
      {"+7", 7},
      {"abc", 0},
      {"12x", 0},
      {"500 ", 0},
      {"", 0},
      {"-", 0},
      {"+-1", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TSpinEdit::ParseValue(c.text), c.value) << c.text;

  TestForm form;
  TSpinEdit spin(&form, &form, "SpinEdit1");
  spin.SetText(" 500");
  EXPECT_EQ(spin.Text(), " 500");
  EXPECT_EQ(spin.Value(), 500);
  // Stepping starts from the parsed value and rewrites the text, so " 500" becomes "501" without
  // its blank.
  spin.stepBy(1);
  EXPECT_EQ(spin.Text(), "501");
  spin.SetText("abc");
  EXPECT_EQ(spin.Text(), "abc");
  // Unreadable text counts as 0, so one step down gives -1.
  spin.stepBy(-1);
  EXPECT_EQ(spin.Value(), -1);
}

TEST(TStatusBarTest, PanelsKeepWidthsAndTexts) {
  TestForm form;
  TStatusBar bar(&form, &form, "StatusBar1");
  bar.AddPanel(300, "one");
  bar.AddPanel(200);
  bar.SetPanelText(1, "two");
  // Adding panels leaves the bar in its multi-panel mode.
  EXPECT_FALSE(bar.SimplePanel());
  ASSERT_EQ(bar.PanelCount(), 2u);
  EXPECT_EQ(bar.Panel(0).Width, 300);
  EXPECT_EQ(bar.Panel(1).Text, "two");
  bar.grab();  // paints without trouble
}

TEST(TPageControlTest, SheetsAreFormOwnedPagesWithCaptions) {
  TestForm form;
  auto* pages = new TPageControl(&form, &form, "RzPageControl1");
  auto* tidy = new TTabSheet(&form, pages, "TabSheet1");
  auto* about = new TTabSheet(&form, pages, "TabSheet8");
  tidy->SetCaption("&Tidy");
  about->SetTabVisible(false);
  // Constructing a sheet with the page control as container is enough to add it, and a hidden
  // sheet still counts.
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->tabText(0), QString("&Tidy"));
  EXPECT_EQ(tidy->Owner(), &form);
  EXPECT_FALSE(about->TabVisible());
  // A sheet can be made active even while its tab is hidden.
  pages->SetActivePage(about);
  EXPECT_EQ(pages->ActivePage(), about);
  pages->SetTabIndex(0);
  EXPECT_EQ(pages->ActivePage(), tidy);
}

TEST(TAnimateTest, FramesAdvanceWhilePlayingAndHoldWhenStopped) {
  TestForm form;
  TAnimate animate(&form, &form, "Animate1");
  EXPECT_FALSE(animate.Active());
  EXPECT_EQ(animate.CurrentFrame(), 1);
  animate.Play();
  EXPECT_TRUE(animate.Active());
  // Long enough for more than one cycle, to see the frames wrap to 1.
  std::vector<int> frames;
  QElapsedTimer clock;
  clock.start();
  // Runs for five intervals beyond a full cycle. Events must be processed here for frames to
  // advance, and only changes of frame are recorded.
  while (clock.elapsed() < TAnimate::kFrameIntervalMs * (TAnimate::kFrameCount + 5)) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (frames.empty() || frames.back() != animate.CurrentFrame()) {
      frames.push_back(animate.CurrentFrame());
    }
  }
  animate.Stop();
  // A low bound, since a busy machine may deliver ticks late.
  ASSERT_GT(frames.size(), 3u);
  for (int f : frames) {
    EXPECT_GE(f, 1);
    EXPECT_LE(f, TAnimate::kFrameCount);
  }
  // The last frame must really be shown, so the range is 1 to kFrameCount inclusive.
  EXPECT_NE(std::find(frames.begin(), frames.end(), TAnimate::kFrameCount), frames.end());
  const int held = animate.CurrentFrame();
  // Waiting this way keeps events running, so a timer left active would move the frame.
  QTest::qWait(TAnimate::kFrameIntervalMs * 3);
  EXPECT_EQ(animate.CurrentFrame(), held);
  EXPECT_FALSE(animate.Active());
}

TEST(TLookAndFeelTest, SwitchedOnItGivesTheApplicationItsStyle) {
  TestForm form;
  auto* look = new TLookAndFeel(&form, &form, "XPMenu1");
  look->SetActive(true);
  EXPECT_TRUE(look->Active());
  // The style belongs to the whole application, so the switch reaches beyond this form.
  EXPECT_EQ(QApplication::style()->name().toLower(), QString("fusion"));
  EXPECT_EQ(form.Components().back(), look);
}

}  // namespace
}  // namespace tolvarix
