// The window as a Linux desktop program: keyboard, screen readers, the icon, files
// dropped from a file manager, the toolkit's texts in the window's language, placement
// on small screens, and what the window does as root.

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "ToolsUnit/toolkit_translation.h"
#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

namespace fs = std::filesystem;

// Drives the main window with synthetic key and drop events and reads its public controls to see
// what changed. PressKey and Drop use QApplication::sendEvent, which runs the handlers before it
// returns, so the effect can be checked on the next line. The window tests take the form from the
// fixture's Window(), which builds it on first use, so a translation file must be in the folder
// before that call. The toolkit translation and placement tests build no window and call their
// functions directly.
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// Sends a drag over `target` and, when it is accepted, the drop; true when accepted.
bool Drop(QWidget* target, const QList<QUrl>& urls) {
  // Both events below keep only a pointer to this object, so it has to outlive them.
  QMimeData mime;
  mime.setUrls(urls);
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A drop follows only an accepted drag, as with a real file manager. False therefore means
  // refused at either stage, on entering or on dropping.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

QUrl Local(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

TEST_F(WindowTest, SourceBoxHasTheFocusAtFirstShowAndTabLeavesIt) {
  TToolsFrm& w = Window();
  ShowQuietly(w);
  w.activateWindow();
  QApplication::processEvents();
  // QWidget::focusWidget() names the child that has the focus within this window, even while the
  // window itself is not active, so the check does not hang on the platform granting activation.
  EXPECT_EQ(w.focusWidget(), w.edtSourceAddr);

  // Tab moves on in the designed order and types nothing; Shift+Tab comes back.
  PressKey(w.edtSourceAddr, Qt::Key_Tab);
  EXPECT_EQ(w.focusWidget(), w.edtOutAddr);
  EXPECT_EQ(w.edtSourceAddr->Text(), "");
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so the event carries
  // both.
  PressKey(w.edtOutAddr, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w.focusWidget(), w.edtSourceAddr);
  w.hide();
}

TEST_F(WindowTest, ReturnOnAFocusedButtonPressesIt) {
  TToolsFrm& w = Window();
  int clicks = 0;
  // Both buttons bump one counter: Return and keypad Enter on Button7 and Return on SpeedButton43
  // make 3, and the Ctrl+Return at the end must leave it at 3.
  w.Button7->OnClick = [&] { ++clicks; };
  w.SpeedButton43->OnClick = [&] { ++clicks; };
  PressKey(w.Button7, Qt::Key_Return);
  // The keypad's Enter comes with KeypadModifier set, so a handler that insisted on no modifiers
  // at all would miss it. It still has to turn down Ctrl.
  PressKey(w.Button7, Qt::Key_Enter, Qt::KeypadModifier);
  PressKey(w.SpeedButton43, Qt::Key_Return);
  EXPECT_EQ(clicks, 3);
  PressKey(w.Button7, Qt::Key_Return, Qt::ControlModifier);  // not a press
  EXPECT_EQ(clicks, 3);
}

TEST_F(WindowTest, InputsAreNamedByTheirLabelsAndTheWindowHasTheIcon) {
  TToolsFrm& w = Window();
  struct Case {
    QWidget* input;
    const char* name;
  };
  const Case cases[] = {
      {w.edtSourceAddr, "源地址"},
      {w.edtOutAddr, "输出地址"},
      {w.SpinEdit1, "分割输出 每…一个文件！"},
      {w.edtExceptFile, "选择排除的地址文件"},
      {w.Edit1, "包含…将删除"},
      {w.Edit2, "在地址后追加"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.input->accessibleName(), QString::fromUtf8(c.name)) << c.name;
    // Screen readers ask this interface, not the widget property, so the name is checked on both
    // routes.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.input);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.name;
  }
  EXPECT_EQ(w.Label2->buddy(), w.edtSourceAddr);
  EXPECT_FALSE(w.windowIcon().isNull());
  // An icon made from a file name can be non-null although the file never loads; asking for a
  // pixmap proves that there is a picture to draw.
  EXPECT_FALSE(w.windowIcon().pixmap(48, 48).isNull());

  // With a translation file the names are the translated labels'.
  form.reset();
  dir.Write("ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Label3=Output file\r\n");
  // The translation is read while the window is built, so the old form had to go first or Window()
  // would hand it back unchanged. The reference w is dangling from the reset on, hence the fresh
  // call here.
  EXPECT_EQ(Window().edtOutAddr->accessibleName(), QStringLiteral("Output file"));
}

TEST_F(WindowTest, FilesAndAFolderDroppedOnTheSourceBoxAreAdded) {
  const std::string a = dir.Write("a.txt", "a\n");
  const std::string b = dir.Write("b b.txt", "b\n");
  fs::create_directories(dir.Path("folder/sub"));
  const std::string c = dir.Write("folder/c.txt", "");
  const std::string d = dir.Write("folder/sub/d.txt", "");
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText("/kept.txt");

  // The box scrolls, so the widget under the mouse is its viewport, and that is where a real drop
  // arrives. The web address in the middle of the list must be passed over without spoiling the
  // files around it.
  ASSERT_TRUE(Drop(w.edtSourceAddr->viewport(), {Local(a), QUrl("https://example.com/x.txt"),
                                                 Local(b), Local(dir.Path("folder"))}));
  std::vector<std::string> lines = w.edtSourceAddr->Lines();
  // One kept line, two files and two found in the folder, one of them a level down, make 5. The
  // assertion also guards the iterator arithmetic below.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"/kept.txt", a, b}));
  // The order in which a folder is listed is not fixed, so only its two lines are sorted before
  // comparing. The first three must already stand in the order of the drop.
  std::sort(lines.begin() + 3, lines.end());
  EXPECT_EQ(lines[3], c);
  EXPECT_EQ(lines[4], d);
  EXPECT_EQ(w.Label27->Caption(), "5个");

  // Nothing local: refused, and nothing is typed in.
  EXPECT_FALSE(Drop(w.edtSourceAddr->viewport(), {QUrl("https://example.com/y.txt")}));
  EXPECT_EQ(w.edtSourceAddr->LineCount(), 5u);
}

TEST_F(WindowTest, AFileDroppedOnTheOutputOrExclusionBoxReplacesItsText) {
  const std::string a = dir.Write("a.csv", "");
  const std::string b = dir.Write("b.txt", "");
  TToolsFrm& w = Window();
  w.edtOutAddr->SetText("/old/out.txt");
  // Three local paths for a box that holds one: the folder is skipped, a.csv is taken and b.txt is
  // ignored.
  ASSERT_TRUE(Drop(w.edtOutAddr, {Local(dir.Path("")), Local(a), Local(b)}));
  EXPECT_EQ(w.edtOutAddr->Text(), a);  // the first file; a folder is no output file
  ASSERT_TRUE(Drop(w.edtExceptFile, {Local(b)}));
  EXPECT_EQ(w.edtExceptFile->Text(), b);
  EXPECT_FALSE(Drop(w.edtExceptFile, {QUrl("ftp://example.com/z.txt")}));
  // A local path is not enough, the file must exist. After both refusals the text is still the one
  // from the accepted drop.
  EXPECT_FALSE(Drop(w.edtExceptFile, {Local(dir.Path("missing.txt"))}));
  EXPECT_EQ(w.edtExceptFile->Text(), b);
}

TEST_F(WindowTest, StatusBarKeepsItsPanelsWhenTheTranslationLeavesItOut) {
  dir.Write("ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Button7=Sort\r\n");
  TToolsFrm& w = Window();
  EXPECT_EQ(w.StatusBar1->Panel(0).Text, std::string(CreditLine()));
  EXPECT_EQ(w.StatusBar1->Panel(1).Text, "");
  // A label the file leaves out keeps its designed caption and width.
  EXPECT_EQ(w.Label9->Caption(), "打乱原则是只按字符串排序！");
  // Widening goes only to labels whose text the file gives. With a Label9 entry the same label
  // becomes 176 wide, as the translation tests check.
  EXPECT_EQ(w.Label9->Width(), 170);
  EXPECT_EQ(w.Button7->Caption(), "Sort");
}

TEST_F(WindowTest, CountLabelGrowsToShowItsWholeEnglishText) {
  fs::copy_file(std::string(TOLVARIX_SOURCE_DIR) + "/translations/en/ToolsBig5.ini",
                dir.Path("ToolsBig5.ini"));
  TToolsFrm& w = Window();
  std::vector<std::string> lines(10000, "/m/a.txt");
  w.edtSourceAddr->SetLines(lines);
  // Calling the handler directly brings the count up to date whether or not SetLines reports a
  // change.
  w.edtSourceAddrChange();
  EXPECT_TRUE(w.Label27->Caption().starts_with("10000")) << w.Label27->Caption();
  // The size hint is the room the caption needs; anything narrower would cut off its end.
  EXPECT_GE(w.Label27->width(), w.Label27->sizeHint().width());
  EXPECT_EQ(w.Label27->x(), 71);  // it grows to the right
  // A wrapped label keeps its bounds and wraps.
  EXPECT_EQ(w.Label22->Width(), 256 + 6);
}

TEST_F(WindowTest, EachFileDialogStartsAtItsOwnLastFile) {
  fs::create_directories(dir.Path("one"));
  const std::string first = dir.Write("one/list.txt", "a\n");
  TToolsFrm& w = Window();
  // Qt's own dialogs, answered as a user would: pick a file, or look and cancel.
  QString seenFolder;
  QStringList seenSelection;
  // Must be called before the click that opens the dialog, because that click does not return
  // until the dialog closes. The zero timer then fires inside the dialog's own event loop. The
  // path is captured by value since the callback runs after this lambda has returned; an empty
  // path means cancel.
  auto answer = [&](const std::string& pick) {
    QTimer::singleShot(0, [&, pick] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seenFolder = dialog->directory().absolutePath();
      seenSelection = dialog->selectedFiles();
      if (pick.empty()) {
        dialog->reject();
      } else {
        dialog->selectFile(QString::fromStdString(pick));
        // QFileDialog::accept() is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
      }
    });
  };
  answer(first);
  w.Button11Click();
  ASSERT_EQ(w.edtSourceAddr->Lines(), std::vector<std::string>{first});

  // The exclusion dialog was never used: it starts in the working folder, not in the
  // folder the source dialog visited.
  answer("");
  w.Button14Click();
  EXPECT_EQ(seenFolder, QDir::currentPath());
  answer("");
  w.Button12Click();
  EXPECT_EQ(seenFolder, QDir::currentPath());

  // Two other dialogs have been opened and cancelled since the first pick, and neither may have
  // disturbed what this one remembers: the folder "one" with list.txt selected.
  answer("");
  w.Button11Click();
  EXPECT_EQ(seenFolder, QString::fromStdString(dir.Path("one")));
  EXPECT_EQ(seenSelection, QStringList{QString::fromStdString(first)});
}

TEST(ToolkitTranslationTest, ChineseForTheDesignedTextsTheFilesLanguageForAFile) {
  TempDir dir;
  const std::string english = std::string(TOLVARIX_SOURCE_DIR) + "/translations/en/ToolsBig5.ini";
  // The language follows the texts the window will show. No file, a missing one or one without the
  // ToolsFrm section leaves the Chinese design, so zh_CN; the section without a Language entry
  // means en; a Language entry decides for itself, in any letter case and with spaces around the
  // equals sign.
  const struct {
    std::string file;
    QString language;
  } cases[] = {
      {"", QStringLiteral("zh_CN")},
      {dir.Path("missing.ini"), QStringLiteral("zh_CN")},
      {dir.Write("other.ini", "[Other]\r\nLanguage=de\r\n"), QStringLiteral("zh_CN")},
      {dir.Write("unnamed.ini", "[ToolsFrm]\r\nFisn4=Done!\r\n"), QStringLiteral("en")},
      {dir.Write("german.ini", "[toolsfrm]\r\nlanguage = de\r\n"), QStringLiteral("de")},
      {english, QStringLiteral("en")},  // whatever the system's locale
  };
  for (const auto& c : cases) EXPECT_EQ(ToolkitLanguage(c.file), c.language) << c.file;

  std::unique_ptr<QTranslator> chinese(InstallToolkitTranslation(""));
  ASSERT_NE(chinese, nullptr) << "qtbase_zh_CN.qm not found (qt6-translations-l10n)";
  // Compared with the source text only, because the Chinese wording belongs to Qt's own catalogue.
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"),
            QStringLiteral("File &name:"));
  // Taken out again so that the later checks start from untranslated texts.
  QCoreApplication::removeTranslator(chinese.get());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));

  // Under the English file the toolkit keeps its English texts.
  EXPECT_EQ(InstallToolkitTranslation(english), nullptr);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
  // Uses the german.ini written for the table above. Qt's German catalogue may not be installed
  // here, so a null result is accepted, unlike for Chinese.
  std::unique_ptr<QTranslator> german(InstallToolkitTranslation(dir.Path("german.ini")));
  if (german) {
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    QCoreApplication::removeTranslator(german.get());
  }
}

TEST(PlaceOnScreenTest, AWindowLargerThanTheScreenStaysReachable) {
  const QRect screen(0, 0, 640, 450);  // 1280 x 900 at a scale factor of 2
  QRect centred(0, 0, 752, 574);
  // Centring puts the top left corner at (-56, -62), which would leave the title bar above the
  // screen. The result must shrink to the screen's own 640 x 450.
  centred.moveCenter(screen.center());
  EXPECT_EQ(TBaseFrm::PlaceOnScreen(centred, screen), screen);

  QRect fits(0, 0, 300, 200);
  fits.moveCenter(screen.center());
  EXPECT_EQ(TBaseFrm::PlaceOnScreen(fits, screen), fits);
  // The size fits, so only the position moves: 500 + 300 passes the right edge at 640, giving x =
  // 640 - 300 = 340, and y rises from -30 to the area's top at 20.
  EXPECT_EQ(TBaseFrm::PlaceOnScreen(QRect(500, -30, 300, 200), QRect(0, 20, 640, 450)),
            QRect(340, 20, 300, 200));
}

TEST_F(WindowTest, AsRootTheUpdatePageIsALocalTextWithTheSiteLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "only as root";
  TToolsFrm& w = Window();
  // For root this member has to be a plain label; the cast gives null for a browser view.
  auto* label = qobject_cast<QLabel*>(w.WebBrowser2);
  ASSERT_NE(label, nullptr) << "the browser engine would run without its sandbox";
  ShowQuietly(w);
  EXPECT_TRUE(label->text().contains(QString::fromUtf8(SiteUrl().data())))
      << label->text().toStdString();
  EXPECT_TRUE(label->text().contains(QString::fromUtf8("root"))) << label->text().toStdString();
  struct Opener : IUrlOpener {
    void Open(std::string_view url) override { opened = url; }
    std::string opened;
  } opener;
  // The window is handed a pointer to a local object, so the link may be followed only while this
  // test body runs.
  w.UrlOpener = &opener;
  // Stands for a click on the link. The address must reach the opener unchanged.
  emit label->linkActivated(QString::fromUtf8(SiteUrl().data()));
  EXPECT_EQ(opener.opened, std::string(SiteUrl()));
  w.hide();
}

}  // namespace
}  // namespace tolvarix::testing
