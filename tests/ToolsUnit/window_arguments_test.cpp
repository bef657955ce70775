// The window's command line: options refused with a usage line and status 2, the
// toolkit's own let through, and the files named filling the source list.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "ToolsUnit/window_arguments.h"
#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

// Tests the command line at three levels: ParseWindowArguments alone, the built program run
// through a shell, and the window taking over the files named. The parser either gives an exit
// status with a message or leaves the status empty and returns absolute paths for the source list.
// A last test reads the desktop entry, through which a file manager hands over such paths.
struct ArgumentsCase {
  std::vector<std::string> args;
  std::optional<int> status;
  std::vector<std::string> files;  // relative ones are made absolute
};

TEST(WindowArgumentsTest, OptionsAndFiles) {
  // Relative names are resolved against the current folder, so the expected paths are built from
  // it.
  const std::string here = std::filesystem::current_path().string();
  // An unknown option is refused even after a file name. "--" ends the options, so "--bogus" and
  // "-h" after it are files, and a lone "-" is a file too. "-platform" takes the next argument
  // with it, so "offscreen" does not turn up as a file.
  const ArgumentsCase cases[] = {
      {{}, std::nullopt, {}},
      {{"/a/list.txt", "b.txt"}, std::nullopt, {"/a/list.txt", here + "/b.txt"}},
      {{"--bogus"}, 2, {}},
      {{"-x", "a.txt"}, 2, {}},
      {{"a.txt", "--bogus"}, 2, {}},
      {{"--version"}, 0, {}},
      {{"-h"}, 0, {}},
      {{"--", "--bogus", "-h"}, std::nullopt, {here + "/--bogus", here + "/-h"}},
      {{"-platform", "offscreen", "-reverse", "--style=fusion", "/a"}, std::nullopt, {"/a"}},
      {{"-"}, std::nullopt, {here + "/-"}},
  };
  for (const ArgumentsCase& c : cases) {
    const WindowArguments parsed = ParseWindowArguments(c.args);
    EXPECT_EQ(parsed.exitStatus, c.status) << ::testing::PrintToString(c.args);
    // The files matter just when the window is going to open; with an exit status they are left
    // unchecked.
    if (!c.status) {
      EXPECT_EQ(parsed.files, c.files) << ::testing::PrintToString(c.args);
    }
  }
  const WindowArguments refused = ParseWindowArguments({"--bogus"});
  EXPECT_EQ(refused.message,
            "tolvarix: unrecognized option '--bogus'\n"
            "Usage: tolvarix [--version | --help] [FILE...]\n"
            "Try 'tolvarix --help' for more information.\n");
  EXPECT_EQ(ParseWindowArguments({"--help"}).message.rfind("Usage: tolvarix ", 0), 0u);
}

// The program itself, without a graphical session: the refusal comes before any display
// is needed.
TEST(WindowArgumentsTest, ProgramRefusesAnUnknownOptionWithStatus2) {
  // The variables are removed so that the program finds no display even when the tests run in a
  // session. popen reads standard output alone, hence 2>&1 to catch the message; the quotes allow
  // blanks in the path.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(TOLVARIX_WINDOW_PROGRAM) + "' --bogus 2>&1";
  // Closes the pipe if an ASSERT below leaves the test early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  // release() hands the pipe over, so pclose can return the status and the deleter does not close
  // it a second time.
  const int status = ::pclose(pipe.release());
  // WEXITSTATUS has a meaning only after a normal exit, not after a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << out;
  // The leading line break requires another line, the complaint, before the usage.
  EXPECT_NE(out.find("\nUsage: tolvarix "), std::string::npos) << out;
}

TEST_F(WindowTest, FilesOfTheCommandLineReplaceTheLoadedSourceList) {
  // Written before Window(), which loads it; the ASSERT below makes sure there was an old list to
  // replace.
  dir.Write("tools-setting.ini", "sourceaddrlist=/old.txt\r\n");
  TToolsFrm& w = Window();
  ASSERT_EQ(w.edtSourceAddr->Lines(), std::vector<std::string>{"/old.txt"});
  // The blank in the first path must not split it: two paths give two lines.
  w.OpenSources({"/a b.txt", "/c.txt"});
  EXPECT_EQ(w.edtSourceAddr->Lines(), (std::vector<std::string>{"/a b.txt", "/c.txt"}));
  EXPECT_EQ(w.Label27->Caption(), "2个");
}

TEST(DesktopEntryTest, OpensTextFilesWithTheirPaths) {
  const std::string entry =
      TempDir::Read(std::string(TOLVARIX_SOURCE_DIR) + "/data/com.example.tolvarix.desktop");
  // %F passes several files as separate local paths, which is what the parser expects. The line
  // breaks on both sides make this match a whole line.
  EXPECT_NE(entry.find("\nExec=tolvarix %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=text/plain;\n"), std::string::npos) << entry;
}

}  // namespace
}  // namespace tolvarix::testing
