// The eight operation buttons end to end: the controls' contents go in, the files and the
// report come out, and the busy panel is up exactly while the work runs.

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "common/task_group.h"
#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

// Fills the window's controls, clicks a button and reads back what the run left: output files,
// recorded message boxes and the busy panel. ButtonCase rows describe runs that finish,
// RefusalCase rows clicks that must stop before any work. The later tests disturb a run from
// inside, by a timer that fires while the click is still being handled, or make a file or the
// report fail. Click() returns after the operation and its report, so the checks can follow it
// directly.
struct ButtonCase {
  std::string name;
  // A pointer to member, since the table is built before there is a window; the test applies it to
  // its own window with `w.*c.button`.
  TButton* TToolsFrm::*button;
  std::vector<std::string> sources;  // file contents, listed in this order
  // Runs after both paths are filled in and before the click, so it can add to the controls or
  // overwrite them.
  std::function<void(TToolsFrm&, const TempDir&)> setUp = nullptr;
  std::string report;
  std::vector<std::pair<std::string, std::string>> files;  // name in the folder, bytes
  // Compared with the panel and the animation as recorded with the report box; after the click
  // both must be off in any case.
  bool busyDuringReport = true;
  // For checks that `files` can't express, such as a file that must not exist.
  std::function<void(TToolsFrm&, const TempDir&)> after = nullptr;
};

// WithParamInterface instead of TestWithParam, because WindowTest already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class OperationButtonTest : public WindowTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(OperationButtonTest, RunsFromTheControlsAndReports) {
  const ButtonCase& c = GetParam();
  TToolsFrm& w = Window();
  std::string list;
  for (size_t i = 0; i < c.sources.size(); ++i) {
    // Sources become src0.txt, src1.txt and so on, listed in that order; the last path gets a line
    // end as well.
    list += dir.Write("src" + std::to_string(i) + ".txt", c.sources[i]) + "\r\n";
  }
  w.edtSourceAddr->SetText(list);
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  if (c.setUp) c.setUp(w, dir);

  (w.*c.button)->Click();

  // Has to be an ASSERT: the lines below index boxes[0], which does not exist if nothing was
  // reported.
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, c.report);
  EXPECT_EQ(messages.boxes[0].caption, "Tolvarix");
  EXPECT_EQ(messages.boxes[0].busyShown, c.busyDuringReport);
  EXPECT_EQ(messages.boxes[0].animating, c.busyDuringReport);
  // Asked of the window after the click, unlike the two recorded values above: the panel may be up
  // for the report but must not outlive the operation.
  EXPECT_FALSE(w.Panel1->Visible());
  EXPECT_FALSE(w.Animate1->Active());
  for (const auto& [name, bytes] : c.files) {
    EXPECT_EQ(TempDir::Read(dir.Path(name)), bytes) << name;
  }
  if (c.after) c.after(w, dir);
}

// Output count first, then input count: Counts(2, 3) gives "…[2], 原总个数[3]！".
std::string Counts(int out, int in) {
  return "整理完成！最后输出总个数[" + std::to_string(out) + "], 原总个数[" + std::to_string(in) +
         "]！";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OperationButtonTest,
    ::testing::Values(
        ButtonCase{.name = "GroupByDomain",
                   .button = &TToolsFrm::Button6,
                   .sources = {"p1@b\np2@a\np3@b\np4@a\np5@B\n"},
                   .report = Counts(5, 5),
                   .files = {{"out.txt", "p4@a\r\np2@a\r\np5@B\r\np1@b\r\np3@b\r\n"}}},
        ButtonCase{.name = "Scramble",
                   .button = &TToolsFrm::Button7,
                   .sources = {"d\nb\nA\nc\na\nB"},
                   .report = Counts(6, 6),
                   .files = {{"out.txt", "A\r\na\r\nB\r\nb\r\nc\r\nd\r\n"}}},
        ButtonCase{.name = "Merge",
                   .button = &TToolsFrm::Button9,
                   .sources = {"x\r\ny", "z\r\r\n"},
                   .report = Counts(4, 4),
                   .files = {{"out.txt", "x\r\ny\r\nz\r\n\r\n"}}},
        ButtonCase{.name = "Split",
                   .button = &TToolsFrm::Button8,
                   .sources = {"a1\na2\na3\na4\na5\n"},
                   .setUp = [](TToolsFrm& w, const TempDir&) { w.SpinEdit1->SetText(" 2"); },
                   .report = "整理完成！",
                   .files = {{"out1.txt", "a1\r\na2\r\n"},
                             {"out2.txt", "a3\r\na4\r\n"},
                             {"out3.txt", "a5\r\n"}},
                   .busyDuringReport = false,  // the panel goes before the report
                   .after =
                       [](TToolsFrm&, const TempDir& d) {
                         // The split puts a number before the extension, so nothing may appear
                         // under the plain name.
                         EXPECT_FALSE(std::filesystem::exists(d.Path("out.txt")));
                         // Five lines at two per piece make 2 + 2 + 1; a fourth file would be an
                         // empty piece.
                         EXPECT_FALSE(std::filesystem::exists(d.Path("out4.txt")));
                       }},
        ButtonCase{.name = "Dedupe",
                   .button = &TToolsFrm::Button10,
                   .sources = {"A\na\nB\n"},
                   .report = Counts(2, 3),
                   .files = {{"out.txt", "a\r\nB\r\n"}}},
        ButtonCase{.name = "Exclude",
                   .button = &TToolsFrm::Button13,
                   .sources = {"a@x\nb@x\nB@X\nc@x\n"},
                   .setUp =
                       [](TToolsFrm& w, const TempDir& d) {
                         // "b@x" takes out both b@x and B@X, as case is ignored, and "zz" matches
                         // nothing: 4 lines less 2 leaves 2.
                         w.edtExceptFile->SetText(d.Write("except.txt", "b@x\nzz\n"));
                       },
                   .report = "整理完成！最后输出总个数[2], 原总个数[4], 排除地址的个数[2]！",
                   .files = {{"out.txt", "a@x\r\nc@x\r\n"}}},
        ButtonCase{
            .name = "DeleteByKeyword",
            .button = &TToolsFrm::Button15,
            .sources = {"xabcx\nq@def.com\nkeep\n"},
            .setUp = [](TToolsFrm& w, const TempDir&) { w.Edit1->SetText("  abc, Def "); },
            .report = Counts(1, 3),
            .files = {{"out.txt", "keep\r\n"}},
            .after = [](TToolsFrm& w, const TempDir&) { EXPECT_EQ(w.Edit1->Text(), "ABC, DEF"); }},
        ButtonCase{.name = "AppendSuffix",
                   .button = &TToolsFrm::Button17,
                   .sources = {"a\n\nb"},
                   .setUp = [](TToolsFrm& w, const TempDir&) { w.Edit2->SetText(" ;"); },
                   .report = Counts(3, 3),
                   .files = {{"out.txt", "a ;\r\n ;\r\nb ;\r\n"}}}),
    [](const ::testing::TestParamInfo<ButtonCase>& row) { return row.param.name; });

// Counts the times a widget was set visible, shown on screen or not.
class ShowCounter : public QObject {
 public:
  // The counter needs no clean-up: Qt drops an event filter when the filter object is destroyed.
  explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // QEvent::Show arrives only when the ancestors are visible too. ShowToParent follows the
    // widget's own setVisible(true), so the count also works in a window that is hidden.
    if (e->type() == QEvent::ShowToParent) ++shows;
    // Passes the event on, so the watched widget behaves as it would without the counter.
    return false;
  }
};

// Rows fill this by position, so the order of the fields matters. The test calls setUp without
// checking it, so a row has to supply one in spite of the default. An empty `texts` means the
// click is refused without any box.
struct RefusalCase {
  std::string name;
  std::function<void(TToolsFrm&, const TempDir&)> setUp = nullptr;
  TButton* TToolsFrm::*button;
  std::vector<std::string> texts;
};

class RefusalTest : public WindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, TellsAndLeavesEverythingAlone) {
  const RefusalCase& c = GetParam();
  TToolsFrm& w = Window();
  // Starts from inputs that would work; setUp then spoils what its row is about, so the refusal
  // can be put down to that.
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a\n"));
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  // A deletion that got going would rewrite this as trimmed capitals, as the DeleteByKeyword row
  // shows. The outer blanks and small letters therefore reveal whether the keywords were touched
  // before the refusal.
  w.Edit1->SetText(" keep as typed ");
  c.setUp(w, dir);
  // Created after setUp, so it counts from the click on. Looking at Visible() afterwards would
  // miss a panel that went up and down again.
  ShowCounter panel(w.Panel1);

  (w.*c.button)->Click();

  // Compares the whole list, so an extra box fails the test just as a missing one does.
  EXPECT_EQ(Texts(), c.texts);
  EXPECT_EQ(panel.shows, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.txt")));
  // The name a split would write first; the other buttons would write out.txt.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out1.txt")));
  EXPECT_EQ(w.Edit1->Text(), " keep as typed ");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(RefusalCase{"BothPathsBlank",
                                  [](TToolsFrm& w, const TempDir&) {
                                    // Lines of nothing but blanks and tabs count as no address.
                                    // With the output blank as well, both complaints come in one
                                    // box, joined by a line break.
                                    w.edtSourceAddr->SetText(" \r\n\t\r\n");
                                    w.edtOutAddr->SetText("  ");
                                  },
                                  &TToolsFrm::Button9,
                                  {"源地址地址为空！\n输出地址为空！"}},
                      RefusalCase{"OutputBlankBeforeDeletion",
                                  [](TToolsFrm& w, const TempDir&) { w.edtOutAddr->SetText(""); },
                                  &TToolsFrm::Button15,
                                  {"输出地址为空！"}},
                      RefusalCase{
                          "ExclusionPathBlank",
                          [](TToolsFrm& w, const TempDir&) { w.edtExceptFile->SetText(" "); },
                          &TToolsFrm::Button13,
                          {"排除地址文件为空，请输入！"}},
                      RefusalCase{"SplitSizeNotANumber",
                                  [](TToolsFrm& w, const TempDir&) { w.SpinEdit1->SetText("abc"); },
                                  &TToolsFrm::Button8,
                                  {}},
                      RefusalCase{"SplitSizeZero",
                                  [](TToolsFrm& w, const TempDir&) { w.SpinEdit1->SetText("0"); },
                                  &TToolsFrm::Button8,
                                  {}}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// The lambda captures locals by reference, which holds because it runs inside Click(). No event
// loop runs after the click, so if the merge never yielded, the lambda would not run and there
// would be one box instead of two.
TEST_F(WindowTest, AClickDuringAYieldRunsAfterTheOperation) {
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText(dir.Write("a.txt", "b\na\nb\n"));
  w.edtOutAddr->SetText(dir.Path("merged.txt"));
  // Posted now, so it arrives in the merge's first yield; pressed twice, it runs once.
  QTimer::singleShot(0, &w, [&] {
    // Changes the output box while the merge is under way: the merge must keep the path it started
    // with, and the waiting dedupe must take this one.
    w.edtOutAddr->SetText(dir.Path("deduped.txt"));
    w.Button10->Click();
    w.Button10->Click();
    // Proves that the lambda really ran in the middle of the merge and not before or after it.
    EXPECT_TRUE(w.OperationRunning());
  });

  w.Button9->Click();

  // Two boxes, not three: the second press of the same button adds no further run.
  ASSERT_EQ(messages.boxes.size(), 2u);
  EXPECT_EQ(messages.boxes[0].text, Counts(3, 3));  // the merge
  EXPECT_EQ(messages.boxes[1].text, Counts(2, 3));  // then the dedupe, with the boxes as then
  EXPECT_EQ(TempDir::Read(dir.Path("deduped.txt")), "a\r\nb\r\n");
  // Still all three lines, so neither the new path nor the dedupe reached the merge's file.
  EXPECT_EQ(TempDir::Read(dir.Path("merged.txt")), "b\r\na\r\nb\r\n");
  EXPECT_FALSE(w.Panel1->Visible());
  EXPECT_FALSE(w.OperationRunning());
}

// A list whose sort takes long enough for the window to handle events while the workers
// sort it (WaitPump): the step where a click once waited for a yield that never came.
class LongSortTest : public WindowTest {
 protected:
  void SetUp() override {
    std::string list;
    // A line needs at most 20 bytes: 10 digits, "@d", 3 digits and ".com\n". The 24 leaves a
    // margin, so the string never grows in the loop.
    list.reserve(kLines * 24);
    // A fixed start gives the same list on each run. It must not be 0, since the shifts and XORs
    // below would then yield 0 for ever.
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < kLines; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Numbers run up to 1000000006 and domains from d0 to d976, so many lines share a domain
      // while the text before the @ varies widely.
      list += std::to_string(x % 1000000007) + "@d" + std::to_string(x % 977) + ".com\n";
    }
    TToolsFrm& w = Window();
    w.edtSourceAddr->SetText(dir.Write("big.txt", list));
    w.edtOutAddr->SetText(dir.Path("deduped.txt"));
    // The tests need the window up: they check isVisible(), and windowHandle() is null until a
    // native window exists.
    ShowQuietly(w);
  }
  void TearDown() override {
    // hide() sends no close event, so no exit question comes up here. A test may leave no form,
    // hence the check.
    if (form) form->hide();
  }
  // Runs `during` once from the window's event handling while the sort's workers run.
  void DuringTheSort(std::function<void()> during) {
    // Owned by the form, so it goes with the window if the sort never lets it fire usefully.
    // Interval 0 makes it fire whenever events are handled.
    auto* timer = new QTimer(form.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [this, timer, during] {
      // Events may also be handled before the sort starts, so the timer keeps firing until a
      // WaitPump is current. `injected` stops a second run.
      if (!WaitPump::Current() || injected) return;
      // Set, and the timer stopped, before during() is called: it may handle events itself and
      // would otherwise be entered again.
      injected = true;
      timer->stop();
      during();
    });
    timer->start();
  }
  // Presses a button with the mouse, as the user would.
  static void Press(QWidget* button) {
    // The centre, so that the press and the release both land inside the button and count as a
    // click.
    const QPoint at = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The held buttons are NoButton here, because a release reports the state after the button has
    // come up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
  }

  static constexpr int kLines = 600000;
  // Stays false if no event was handled during the sort; the tests then skip, as there was nothing
  // to check.
  bool injected = false;
};

// Fixes the order of answers when a press and then a close arrive during the sort: the running
// dedupe finishes and reports, the question follows, and after No the waiting button gets its
// turn.
TEST_F(LongSortTest, AClickAndACloseDuringTheSortAreAnsweredAfterIt) {
  TToolsFrm& w = *form;
  // Armed before the click, since Click() does not return until the sort is over.
  DuringTheSort([&] {
    Press(w.Button7);
    w.windowHandle()->close();  // what the window manager's close and Alt+F4 send
    // The close is put off, not carried out: hiding the window now would pull it away from under
    // the running operation.
    EXPECT_TRUE(w.isVisible());
  });
  messages.answers = {false};  // No: stay, and the waiting button runs

  w.Button10->Click();

  if (!injected) GTEST_SKIP() << "the sort ran without worker threads, so without events";
  ASSERT_EQ(messages.boxes.size(), 3u) << ::testing::PrintToString(Texts());
  // Checks just the opening words, because the number of distinct lines depends on the generated
  // list.
  EXPECT_EQ(messages.boxes[0].text.rfind("整理完成！", 0), 0u);  // the dedupe
  EXPECT_TRUE(messages.boxes[1].question);                       // then the close question
  EXPECT_EQ(messages.boxes[1].text, "确认要退出吗？");
  // The question must wait until the busy panel is down.
  EXPECT_FALSE(messages.boxes[1].busyShown);
  // A scramble drops nothing, so both numbers are 600000.
  EXPECT_EQ(messages.boxes[2].text, Counts(kLines, kLines));  // then the scramble
  EXPECT_TRUE(w.isVisible());
}

// Here the close comes first and the press second, and the answer is Yes: the waiting press must
// be dropped, leaving two boxes instead of three.
TEST_F(LongSortTest, YesToACloseDuringTheSortEndsWithoutTheWaitingClicks) {
  TToolsFrm& w = *form;
  DuringTheSort([&] {
    w.windowHandle()->close();
    Press(w.Button7);
  });
  messages.answers = {true};

  w.Button10->Click();

  if (!injected) GTEST_SKIP() << "the sort ran without worker threads, so without events";
  ASSERT_EQ(messages.boxes.size(), 2u) << ::testing::PrintToString(Texts());
  EXPECT_TRUE(messages.boxes[1].question);
  EXPECT_FALSE(w.isVisible());
  // Leaving with Yes also saves the inputs.
  EXPECT_TRUE(std::filesystem::exists(dir.Path("tools-setting.ini")));
}

TEST_F(WindowTest, SplitSizeIsReadOnceAtTheStart) {
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a1\na2\na3\n"));
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  w.SpinEdit1->SetText("2");
  // Fires in a yield of the split. If the size were read again, a2 would land in another file and
  // out3.txt would appear.
  QTimer::singleShot(0, &w, [&] { w.SpinEdit1->SetText("1"); });

  w.Button8->Click();

  EXPECT_EQ(TempDir::Read(dir.Path("out1.txt")), "a1\r\na2\r\n");
  EXPECT_EQ(TempDir::Read(dir.Path("out2.txt")), "a3\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out3.txt")));
}

TEST_F(WindowTest, AFailedWriteShowsSaveErrWithThePathWhileBusy) {
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a\n"));
  const std::string folder = dir.Path("a-folder");
  std::filesystem::create_directory(folder);
  // A folder in place of the output file makes the write fail even for root, whom permission bits
  // would not stop.
  w.edtOutAddr->SetText(folder);

  w.Button9->Click();

  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, "保存时出错！\n" + folder + ": is a folder: Is a directory");
  // Unlike the split's report, this box opens with the panel still up.
  EXPECT_TRUE(messages.boxes[0].busyShown);
  EXPECT_FALSE(w.Panel1->Visible());
}

TEST_F(WindowTest, SkippedSourcesAreNamedInTheReportsDetails) {
  TToolsFrm& w = Window();
  const std::string missing = dir.Path("missing.txt");
  const std::string folder = dir.Path("a-folder");
  std::filesystem::create_directory(folder);
  // One readable file, one missing and one folder: the run goes on with the first, so the report
  // counts its 2 lines.
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a\nb\n") + "\r\n" + missing + "\r\n" + folder);
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  w.edtExceptFile->SetText(dir.Path("no-exclusions.txt"));

  w.Button13->Click();

  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text,
            "整理完成！最后输出总个数[2], 原总个数[2], 排除地址的个数[0]！");
  // Sources come first, in the order listed, then an empty line and the exclusion file under a
  // heading of its own. An unreadable exclusion file excludes nothing, hence the [0] above.
  EXPECT_EQ(messages.boxes[0].details,
            "未读取的源文件（已跳过）：\n" + missing + ": 文件不存在\n" + folder +
                ": 是文件夹\n\n未能读取的排除文件（其中的地址未排除）：\n" +
                dir.Path("no-exclusions.txt") + ": 文件不存在");

  // The next report carries only its own.
  w.edtSourceAddr->SetText(dir.Path("a.txt"));
  w.Button9->Click();
  ASSERT_EQ(messages.boxes.size(), 2u);
  EXPECT_EQ(messages.boxes[1].details, "");
}

TEST_F(WindowTest, ASourceThatCannotBeReadIsNamedWithTheSystemsReason) {
  TToolsFrm& w = Window();
  const std::string loop = dir.Path("loop");
  // A link to itself can't be resolved by any user, root included, so the system's reason is the
  // same whoever runs the test.
  std::filesystem::create_symlink(loop, loop);
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a\nb\n") + "\r\n" + loop);
  w.edtOutAddr->SetText(dir.Path("out.txt"));

  w.Button9->Click();

  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].details, "未读取的源文件（已跳过）：\n" + loop +
                                           ": 无法读取: Too many levels of symbolic links");
}

TEST_F(WindowTest, DetailsListTheFirstHundredAndCountTheRest) {
  TToolsFrm& w = Window();
  std::string list = dir.Write("a.txt", "a\n");
  // gone0 to gone129 are 130 missing files. The first hundred end at gone99, which leaves 30 for
  // the closing line.
  for (int i = 0; i < 130; ++i) list += "\r\n" + dir.Path("gone" + std::to_string(i));
  w.edtSourceAddr->SetText(list);
  w.edtOutAddr->SetText(dir.Path("out.txt"));

  w.Button9->Click();

  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, Counts(1, 1));
  const std::string& details = messages.boxes[0].details;
  EXPECT_NE(details.find(dir.Path("gone99") + ": 文件不存在\n另有30个未列出。"), std::string::npos)
      << details;
  // The first name past the limit must not appear; it is merely counted.
  EXPECT_EQ(details.find(dir.Path("gone100")), std::string::npos);
}

TEST_F(WindowTest, AFailedSplitPieceIsNamedInTheDetailsToo) {
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a1\na2\na3\n"));
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  w.SpinEdit1->SetText("1");
  // Size 1 makes three pieces, and this folder blocks the second.
  std::filesystem::create_directory(dir.Path("out2.txt"));

  w.Button8->Click();

  ASSERT_EQ(messages.boxes.size(), 1u);
  const std::string named = dir.Path("out2.txt") + ": is a folder: Is a directory";
  EXPECT_EQ(messages.boxes[0].text, "保存时出错！\n" + named);
  EXPECT_EQ(messages.boxes[0].details, "未能保存的文件：\n" + named);
  // The split does not stop at the failed piece: the third is still written.
  EXPECT_EQ(TempDir::Read(dir.Path("out3.txt")), "a3\r\n");
}

TEST_F(WindowTest, AnUnexpectedFailureIsShownAndTheWindowGoesOn) {
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText(dir.Write("a.txt", "a\n"));
  w.edtOutAddr->SetText(dir.Path("out.txt"));
  bool failed = false;
  // Throws for the first box alone; if it threw again, the box that shows the error would fail
  // too.
  messages.whileOpen = [&](const RecordedBox&) {
    if (!failed) {
      failed = true;
      throw std::runtime_error("the box could not be drawn");
    }
  };

  w.Button9->Click();

  // The report that threw was already recorded as the first box; the second carries the
  // exception's text.
  ASSERT_EQ(messages.boxes.size(), 2u);
  EXPECT_EQ(messages.boxes[1].text, "the box could not be drawn");
  EXPECT_EQ(messages.boxes[1].caption, "Tolvarix");
  EXPECT_FALSE(messages.boxes[1].busyShown);
  EXPECT_FALSE(w.Panel1->Visible());
  EXPECT_FALSE(w.Animate1->Active());

  // A second click must work as normal, so the failure may not leave the window marked as busy.
  w.Button9->Click();
  ASSERT_EQ(messages.boxes.size(), 3u);
  EXPECT_EQ(messages.boxes[2].text, Counts(1, 1));
}

}  // namespace
}  // namespace tolvarix::testing
