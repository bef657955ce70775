// The file buttons and the source count, with a chooser that answers for the dialogs.

#include <algorithm>
#include <filesystem>
#include <optional>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

namespace fs = std::filesystem;

// Stands in for the file dialogs: it returns the preset answer and records what it was asked. An
// unset answer means the dialog was cancelled, which differs from an empty list, a dialog accepted
// without a file. Open and save share the starts record, so its entries follow the order of calls.
class ScriptedChooser : public IFileChooser {
 public:
  std::optional<QStringList> OpenFiles(QWidget*, const QString& title,
                                       const QString& startFile) override {
    titles.push_back(title.toStdString());
    starts.push_back(startFile.toStdString());
    return openAnswer;
  }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString& startFile) override {
    starts.push_back(startFile.toStdString());
    return saveAnswer;
  }
  void ShowPlainMessage(QWidget*, const QString& text) override {
    messages.push_back(text.toStdString());
  }

  std::optional<QStringList> openAnswer;
  std::optional<QString> saveAnswer;
  std::vector<std::string> titles, starts, messages;
};

class FilesWindowTest : public WindowTest {
 protected:
  // Hands the window the scripted chooser before any button is clicked, so that no real dialog
  // opens and blocks the test.
  TToolsFrm& W() {
    TToolsFrm& w = Window();
    w.FileChooser = &chooser;
    return w;
  }
  ScriptedChooser chooser;
};

std::vector<std::string> Lines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("/old/" + std::to_string(i));
  return lines;
}

TEST_F(FilesWindowTest, OpenReplacesTheSourceListAndRemembersTheFile) {
  TToolsFrm& w = W();
  // Ten old lines against three new ones: any line left over from the old list would show in both
  // the memo and the count. The name with a blank checks that paths are not split at blanks.
  w.edtSourceAddr->SetLines(Lines(10));
  chooser.openAnswer = QStringList{"/m/one.txt", "/m/two words.txt", "/m/three.txt"};
  w.Button11->Click();
  EXPECT_EQ(w.edtSourceAddr->Lines(),
            (std::vector<std::string>{"/m/one.txt", "/m/two words.txt", "/m/three.txt"}));
  EXPECT_EQ(w.Label27->Caption(), "3个");

  chooser.openAnswer.reset();  // cancelled: nothing changes
  w.Button11->Click();
  EXPECT_EQ(w.edtSourceAddr->LineCount(), 3u);
  EXPECT_EQ(chooser.titles, (std::vector<std::string>{"打开", "打开"}));
  // The first dialog has no earlier file to start from; the second starts at the first of the
  // three files chosen. The cancelled dialog is recorded too, since the chooser notes its
  // arguments before it answers.
  EXPECT_EQ(chooser.starts, (std::vector<std::string>{"", "/m/one.txt"}));
}

TEST_F(FilesWindowTest, SaveForcesTxtAndExclusionTakesTheFirstFile) {
  TToolsFrm& w = W();
  for (const auto& [chosen, want] :
       std::vector<std::pair<QString, std::string>>{{"/d/out.csv", "/d/out.txt"},
                                                    {"/d/out", "/d/out.txt"},
                                                    {"/d/a.b/out", "/d/a.b/out.txt"}}) {
    chooser.saveAnswer = chosen;
    w.Button12->Click();
    EXPECT_EQ(w.edtOutAddr->Text(), want);
  }
  // Each use started at the file chosen before, as chosen (before the extension rule).
  EXPECT_EQ(chooser.starts, (std::vector<std::string>{"", "/d/out.csv", "/d/out"}));
  // A cancelled save must leave the path from the last round of the loop in place.
  chooser.saveAnswer.reset();
  w.Button12->Click();
  EXPECT_EQ(w.edtOutAddr->Text(), "/d/a.b/out.txt");

  chooser.starts.clear();
  chooser.openAnswer = QStringList{"/x/first.txt", "/x/second.txt"};
  w.Button14->Click();
  EXPECT_EQ(w.edtExceptFile->Text(), "/x/first.txt");
  EXPECT_EQ(chooser.titles, std::vector<std::string>{""});  // the dialog's own title
  EXPECT_EQ(w.edtSourceAddr->LineCount(), 0u);  // the source dialog keeps its own memory
  w.Button11->Click();
  // Both starts are empty: Button14 had not been used before, and Button11 does not start at the
  // file that Button14 has just chosen.
  EXPECT_EQ(chooser.starts, (std::vector<std::string>{"", ""}));
}

TEST_F(FilesWindowTest, SelectAllWalksTheFolderWithRedrawSuspended) {
  const fs::path root = dir.Root() / "tree";
  fs::create_directories(root / "sub" / "deeper");
  fs::create_directories(root / "empty");
  for (const char* name : {"a.txt", ".hidden", "sub/b.txt", "sub/deeper/c"}) {
    dir.Write("tree/" + std::string(name), "");
  }
  // Links back to folders the walk is inside: to the chosen one and to the top.
  fs::create_directory_symlink(root / "sub", root / "sub" / "deeper" / "up");
  fs::create_directory_symlink(root, root / "sub" / "deeper" / "top");

  TToolsFrm& w = W();
  // These four lines must be gone afterwards; their removal is the first change the handler below
  // sees.
  w.edtSourceAddr->SetLines(Lines(4));
  std::vector<std::string> counts;
  bool redrawn = false;
  const auto handler = w.edtSourceAddr->OnChange;
  w.edtSourceAddr->OnChange = [&] {
    // The window's own handler runs first, because it updates the count label that is sampled
    // next. Replacing it without this call would leave the label unchanged.
    handler();
    counts.push_back(w.Label27->Caption());
    // Stays true once any change arrives while updates are enabled, so one unsuspended step is
    // enough to fail the check below.
    redrawn = redrawn || w.edtSourceAddr->updatesEnabled();
  };
  // Only the first file counts: its folder, sub, is walked, and /elsewhere/x.txt adds nothing to
  // the list.
  chooser.openAnswer =
      QStringList{QString::fromStdString((root / "sub" / "b.txt").string()), "/elsewhere/x.txt"};
  w.Button16->Click();

  const std::string sub = (root / "sub").string() + "/";
  std::vector<std::string> got = w.edtSourceAddr->Lines();
  std::sort(got.begin(), got.end());
  // "top" leads out of the chosen folder, so it is walked, but not back into "sub".
  EXPECT_EQ(got, (std::vector<std::string>{sub + "b.txt", sub + "deeper/c",
                                           sub + "deeper/top/.hidden", sub + "deeper/top/a.txt"}));
  // Clearing the old list gives the 0, then each of the four files found fires one change of its
  // own.
  EXPECT_EQ(counts, (std::vector<std::string>{"0个", "1个", "2个", "3个", "4个"}));
  EXPECT_FALSE(redrawn);
  // Suspension must end with the walk, or the memo would stay unpainted.
  EXPECT_TRUE(w.edtSourceAddr->updatesEnabled());

  // From the top folder every file of every level comes, each once, link loop or not.
  chooser.openAnswer = QStringList{QString::fromStdString((root / "a.txt").string())};
  w.Button16->Click();
  got = w.edtSourceAddr->Lines();
  std::sort(got.begin(), got.end());
  const std::string top = root.string() + "/";
  EXPECT_EQ(got, (std::vector<std::string>{top + ".hidden", top + "a.txt", sub + "b.txt",
                                           sub + "deeper/c"}));
  EXPECT_EQ(w.Label27->Caption(), "4个");
}

TEST_F(FilesWindowTest, SelectAllWithoutAFileSaysSoAndKeepsTheList) {
  TToolsFrm& w = W();
  w.edtSourceAddr->SetLines(Lines(2));
  // An accepted dialog with no file brings the message and leaves the two old lines.
  chooser.openAnswer = QStringList{};
  w.Button16->Click();
  EXPECT_EQ(chooser.messages, std::vector<std::string>{"至少选择一个以上文件！"});
  EXPECT_EQ(w.edtSourceAddr->LineCount(), 2u);

  // A cancelled dialog is silent, so the message count stays at the one from before.
  chooser.openAnswer.reset();
  w.Button16->Click();
  EXPECT_EQ(chooser.messages.size(), 1u);
  EXPECT_EQ(w.edtSourceAddr->LineCount(), 2u);
}

TEST_F(FilesWindowTest, CountFollowsTheMemoAndTheHintShowsSelectAll) {
  TToolsFrm& w = W();
  // The closing line break starts no third line, so the count is 2.
  w.edtSourceAddr->SetText("/a\r\n/b\r\n");
  EXPECT_EQ(w.Label27->Caption(), "2个");
  w.edtSourceAddr->Clear();
  EXPECT_EQ(w.Label27->Caption(), "0个");

  // Hidden first, so that the check passes only if the double click shows the button again.
  w.Button16->Hide();
  w.Label18DblClick();
  EXPECT_TRUE(w.Button16->Visible());
}

}  // namespace
}  // namespace tolvarix::testing
