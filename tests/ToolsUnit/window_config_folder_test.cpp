// The window installed where the user cannot write: settings and translation come from
// $XDG_CONFIG_HOME/tolvarix/ when the program's folder has none, and the settings go
// there when the program's folder cannot take them.

#include <filesystem>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

namespace fs = std::filesystem;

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
  w.FolderWritable = [&](const std::string& folder) {
    asked.push_back(folder);
    return false;
  };
  w.edtOutAddr->SetText("/saved/out.txt");
  w.SaveSettings();

  EXPECT_EQ(asked, std::vector<std::string>{Folder()});
  EXPECT_FALSE(fs::exists(dir.Path("tools-setting.ini")));
  EXPECT_EQ(TempDir::Read(ConfigHome() + "/tolvarix/tools-setting.ini"),
            "soutaddr=/saved/out.txt\r\ncount=200000\r\n");
  form.reset();
  EXPECT_EQ(Window().edtOutAddr->Text(), "/saved/out.txt");
}

TEST_F(WindowTest, WritableProgramFolderKeepsItsSettingsBesideTheProgram) {
  TToolsFrm& w = Window();
  w.edtOutAddr->SetText("/beside.txt");
  w.SaveSettings();
  EXPECT_EQ(TempDir::Read(dir.Path("tools-setting.ini")),
            "soutaddr=/beside.txt\r\ncount=200000\r\n");
  EXPECT_FALSE(fs::exists(ConfigHome()));
}

TEST_F(WindowTest, TranslationFromTheConfigFolderUnlessTheProgramFolderHasOne) {
  WriteConfigFile("ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Button7=Sort (config)\r\n");
  EXPECT_EQ(Window().Button7->Caption(), "Sort (config)");

  form.reset();
  dir.Write("ToolsBig5.ini", "[ToolsFrm]\r\nToolsFrm.Button7=Sort (program)\r\n");
  EXPECT_EQ(Window().Button7->Caption(), "Sort (program)");
}

}  // namespace
}  // namespace tolvarix::testing
