// The remembered inputs across a restart of the window: what a save keeps, what a load
// makes of hand-written files, and that failures change nothing.

#include <filesystem>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

namespace fs = std::filesystem;

// Runs the window against a settings file in the test's folder and looks at both ends: the
// controls after a load and the bytes after a save. Restart() ties them together by saving,
// destroying the window and letting Window() build a new one that loads the same file. References
// to the old window or its controls are dead after it, so tests must use the returned one.
// Hand-written files have to be in place before the first Window() call, since loading happens
// while the window is built.
class SettingsWindowTest : public WindowTest {
 protected:
  std::string SettingsPath() const { return dir.Path("tools-setting.ini"); }
  // Closes the window (settings saved) and starts a fresh one in the same folder.
  TToolsFrm& Restart() {
    Window().SaveSettings();
    form.reset();
    return Window();
  }
};

TEST_F(SettingsWindowTest, InputsSurviveARestartButTheSuffixDoesNot) {
  // One entry for each case of the list format: a blank, a comma, an empty line, quotes and a
  // plain path.
  const std::vector<std::string> lines = {"/mail/a b.txt", "/mail/x,y.txt", "", "/mail/\"q\".txt",
                                          "/mail/plain.txt"};
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetLines(lines);
  w.edtOutAddr->SetText(" /out dir/o=1.txt");
  w.edtExceptFile->SetText("/except.txt");
  w.Edit1->SetText("spam, junk");
  w.SpinEdit1->SetText(" 500");
  w.Edit2->SetText(";x");

  TToolsFrm& again = Restart();
  EXPECT_EQ(again.edtSourceAddr->Lines(), lines);
  EXPECT_EQ(again.edtOutAddr->Text(), " /out dir/o=1.txt");
  EXPECT_EQ(again.edtExceptFile->Text(), "/except.txt");
  EXPECT_EQ(again.Edit1->Text(), "spam, junk");
  EXPECT_EQ(again.SpinEdit1->Text(), " 500");
  // No key exists for the suffix, so the new window shows its default again.
  EXPECT_EQ(again.Edit2->Text(), ",");
  EXPECT_EQ(again.Label27->Caption(), "5个");
  // Quotes inside an entry are doubled and the entry is quoted as a whole; the empty line is the
  // gap between two commas.
  EXPECT_EQ(TempDir::Read(SettingsPath()),
            "sourceaddrlist=\"/mail/a b.txt\",\"/mail/x,y.txt\",,\"/mail/\"\"q\"\".txt\","
            "/mail/plain.txt\r\n"
            "soutaddr= /out dir/o=1.txt\r\n"
            "exceptfile=/except.txt\r\n"
            "count= 500\r\n"
            "Edit1=spam, junk\r\n");
}

TEST_F(SettingsWindowTest, EmptyInputsLeaveTheirKeysOut) {
  TToolsFrm& w = Window();
  // A new window starts with 200000 here, which would be saved as a count line; clearing it is
  // what makes the file empty.
  w.SpinEdit1->SetText("");
  Restart();
  EXPECT_EQ(TempDir::Read(SettingsPath()), "");
  // An empty file still counts as loaded, so the label says 0; without a file it stays blank, as
  // the defaults test shows.
  EXPECT_EQ(Window().Label27->Caption(), "0个");
  EXPECT_EQ(Window().SpinEdit1->Text(), "200000");
}

TEST_F(SettingsWindowTest, HandWrittenFileIsReadCaseBlindAndTidiedAtTheNextSave) {
  dir.Write("tools-setting.ini",
            "[ToolsFrm]\r\n"
            "; a comment\r\n"
            "SOUTADDR=/first.txt\r\n"
            "soutaddr=/second.txt\r\n"
            "SourceAddrList=/a.txt,/b.txt\r\n"
            "count=   \r\n"
            "count=700\r\n"
            "other=1\r\n");
  TToolsFrm& w = Window();
  EXPECT_EQ(w.edtOutAddr->Text(), "/first.txt");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(w.edtSourceAddr->Lines(), (std::vector<std::string>{"/a.txt", "/b.txt"}));
  EXPECT_EQ(w.SpinEdit1->Text(), "200000");  // the first count is blank: default kept
  EXPECT_EQ(w.Label27->Caption(), "2个");

  Restart();
  // Comments, unknown keys and repeats are gone, since a save writes just the known values. The
  // count is the control's default, not the 700 that was never used.
  EXPECT_EQ(TempDir::Read(SettingsPath()),
            "sourceaddrlist=/a.txt,/b.txt\r\nsoutaddr=/first.txt\r\ncount=200000\r\n");
}

TEST_F(SettingsWindowTest, MissingOrUnusableFileKeepsTheDefaults) {
  auto expectDefaults = [](TToolsFrm& w) {
    EXPECT_EQ(w.edtSourceAddr->LineCount(), 0u);
    EXPECT_EQ(w.edtOutAddr->Text(), "");
    EXPECT_EQ(w.SpinEdit1->Text(), "200000");
    EXPECT_EQ(w.Edit2->Text(), ",");
    EXPECT_EQ(w.Label27->Caption(), "");
  };
  expectDefaults(Window());  // no file at all
  form.reset();

  fs::create_directory(SettingsPath());
  // A file inside keeps the folder from being removed or replaced by a plain rename, and shows
  // afterwards that it was left alone.
  dir.Write("tools-setting.ini/inside", "kept");
  expectDefaults(Window());  // the name is a folder
  Window().edtOutAddr->SetText("/o.txt");
  Window().SaveSettings();  // fails without a word
  EXPECT_TRUE(fs::is_directory(SettingsPath()));
  EXPECT_EQ(TempDir::Read(dir.Path("tools-setting.ini/inside")), "kept");
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(SettingsWindowTest, SaveUnderARegularFileFailsSilently) {
  const std::string blocker = dir.Write("notafolder", "x");
  // Built directly, because Window() would use the test's own folder; here the program folder lies
  // "inside" a regular file, where nothing can be created.
  TToolsFrm w(WindowContext(), blocker + "/");
  w.edtOutAddr->SetText("/o.txt");
  w.SaveSettings();
  EXPECT_EQ(TempDir::Read(blocker), "x");
  EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
}  // namespace tolvarix::testing
