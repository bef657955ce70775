// Where the window keeps its files: an installed window (a system folder, a folder of
// another user) only in $XDG_CONFIG_HOME/tolvarix/, root's included; a portable copy
// beside itself, else there too.

#include <unistd.h>

#include <filesystem>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

namespace fs = std::filesystem;

// Places settings and translation files in the program folder, the config folder or both, and
// checks which one a window loads and where it saves. A window picks its files when it is built,
// so form.reset() comes before each look at a changed folder. The first tests use a program folder
// the window accepts, where its own file wins over the config folder's. The last two give the
// window a system folder and a folder of another user, and there the config folder alone may be
// used.
TEST_F(WindowTest, SettingsFromTheConfigFolderUnlessTheProgramFolderHasSome) {
  WriteConfigFile("tools-setting.ini", "soutaddr=/from/config.txt\r\n");
  EXPECT_EQ(Window().edtOutAddr->Text(), "/from/config.txt");

  form.reset();
  dir.Write("tools-setting.ini", "soutaddr=/from/program.txt\r\n");
  EXPECT_EQ(Window().edtOutAddr->Text(), "/from/program.txt");
}

TEST_F(WindowTest, ReadOnlyProgramFolderSavesIntoTheConfigFolder) {
  TToolsFrm& w = Window();
  std::vector<std::string> asked;
  // Replaces the check itself instead of the folder's permissions, which would not stop a test run
  // as root.
  w.FolderWritable = [&](const std::string& folder) {
    asked.push_back(folder);
    return false;
  };
  w.edtOutAddr->SetText("/saved/out.txt");
  w.SaveSettings();

  // Asked exactly once, and about the program folder.
  EXPECT_EQ(asked, std::vector<std::string>{Folder()});
  EXPECT_FALSE(fs::exists(dir.Path("tools-setting.ini")));
  EXPECT_EQ(TempDir::Read(ConfigHome() + "/tolvarix/tools-setting.ini"),
            "soutaddr=/saved/out.txt\r\ncount=200000\r\n");
  form.reset();
  // The next window finds the file in the config folder because the program folder still has none.
  EXPECT_EQ(Window().edtOutAddr->Text(), "/saved/out.txt");
}

TEST_F(WindowTest, WritableProgramFolderKeepsItsSettingsBesideTheProgram) {
  TToolsFrm& w = Window();
  w.edtOutAddr->SetText("/beside.txt");
  w.SaveSettings();
  EXPECT_EQ(TempDir::Read(dir.Path("tools-setting.ini")),
            "soutaddr=/beside.txt\r\ncount=200000\r\n");
  // Not even the folder may be created when it isn't needed.
  EXPECT_FALSE(fs::exists(ConfigHome()));
}

TEST_F(WindowTest, TranslationFromTheConfigFolderUnlessTheProgramFolderHasOne) {
  WriteConfigFile("ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Button7=Sort (config)\r\n");
  EXPECT_EQ(Window().Button7->Caption(), "Sort (config)");

  form.reset();
  dir.Write("ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Button7=Sort (program)\r\n");
  // Both files exist now, so this shows which one wins and not merely that one was found.
  EXPECT_EQ(Window().Button7->Caption(), "Sort (program)");
}

TEST_F(WindowTest, InstalledWindowRunByRootKeepsItsSettingsInRootsOwnFolder) {
  // Answering Yes on close as root once wrote /usr/bin/tools-setting.ini, which every
  // user's window then read and wrote back over their own.
  const std::string systemFile = "/usr/bin/tools-setting.ini";
  // A file that is already there belongs to the machine: the test would misjudge it as its own
  // leak and delete it.
  if (fs::exists(systemFile)) GTEST_SKIP() << systemFile << " exists on this machine";
  WriteConfigFile("tools-setting.ini", "soutaddr=/root/own.txt\r\n");
  // Window() would use the test's folder, so the form is built by hand; messages.form then has to
  // be pointed at it as well.
  form = std::make_unique<TToolsFrm>(WindowContext(), std::string("/usr/bin/"));
  messages.form = form.get();
  EXPECT_EQ(form->edtOutAddr->Text(), "/root/own.txt");
  form->edtOutAddr->SetText("/root/changed.txt");
  form->SaveSettings();
  // Noted and removed before the check, so that a failing run does not leave a file in /usr/bin
  // for real windows to read.
  const bool leaked = fs::exists(systemFile);
  if (leaked) fs::remove(systemFile);
  EXPECT_FALSE(leaked);
  EXPECT_EQ(TempDir::Read(ConfigHome() + "/tolvarix/tools-setting.ini"),
            "soutaddr=/root/changed.txt\r\ncount=200000\r\n");
}

TEST_F(WindowTest, FilesBesideAProgramOfAnotherUserAreNeitherReadNorWritten) {
  const std::string program = dir.Path("program") + "/";
  fs::create_directories(program);
  dir.Write("program/tools-setting.ini", "soutaddr=/theirs.txt\r\n");
  dir.Write("program/ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Button7=Theirs\r\n");
  // Giving a folder away needs root, and without it the test ends here. Just the folder changes
  // hands, while the files in it keep their owner, so the folder's owner is what decides.
  ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  form = std::make_unique<TToolsFrm>(WindowContext(), program);
  messages.form = form.get();
  EXPECT_EQ(form->edtOutAddr->Text(), "");
  // The built-in caption, so the translation beside the program was passed over too.
  EXPECT_EQ(form->Button7->Caption(), "打乱输出");
  form->edtOutAddr->SetText("/mine.txt");
  form->SaveSettings();
  // The save must leave the other user's file as it was and go to the config folder instead.
  EXPECT_EQ(TempDir::Read(dir.Path("program/tools-setting.ini")), "soutaddr=/theirs.txt\r\n");
  EXPECT_EQ(TempDir::Read(ConfigHome() + "/tolvarix/tools-setting.ini"),
            "soutaddr=/mine.txt\r\ncount=200000\r\n");
}

}  // namespace
}  // namespace tolvarix::testing
