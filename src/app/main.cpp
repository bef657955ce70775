// tolvarix: the window.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "LangUnit/ini_reader.h"
#include "ToolsUnit/program_icon.h"
#include "ToolsUnit/qt_message_host.h"
#include "ToolsUnit/toolkit_translation.h"
#include "ToolsUnit/tools_frm.h"
#include "ToolsUnit/unexpected_failure.h"
#include "ToolsUnit/web_engine_setup.h"
#include "ToolsUnit/window_arguments.h"
#include "app/graphical_session.h"
#include "common/path_helpers.h"
#include "common/pub.h"
#include "common/user_config.h"
#include "widgets/window_context.h"

using namespace tolvarix;

int main(int argc, char** argv) {
  const WindowArguments arguments =
      ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (arguments.exitStatus) {
    std::fputs(arguments.message.c_str(), *arguments.exitStatus == 0 ? stdout : stderr);
    return *arguments.exitStatus;
  }
  if (!DisplayExpected()) {
    std::fprintf(stderr, "%s\n", NoDisplayMessage());
    return 1;
  }
  PrepareWebEngineEnvironment();
  std::optional<NoDisplayGuard> guard(std::in_place);
  TolvarixApplication app(argc, argv);
  guard.reset();
  // Message boxes carry the title; no display name, so Qt appends nothing to the caption.
  Pub.SetApplicationTitle("Tolvarix");
  QApplication::setApplicationName(QStringLiteral("Tolvarix"));
  // The desktop entry's name, so the window manager shows the entry's icon and name.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.tolvarix"));
  QApplication::setWindowIcon(ProgramIcon());
  InstallToolkitTranslation(FileToRead(ExecutableFolder(), kTranslationFileName));
  QtMessageHost messages;
  Pub.SetMessageHost(&messages);
  // The window's one context, handed down to the form and through it to the operations.
  const OperationContext& context = WindowContext();
  // Ctrl-C, a hang-up or a kill removes the temporary file of a write under way.
  context.temporaries->RemoveOnSignal();

  int status = 0;
  {
    TToolsFrm window(context);
    if (!arguments.files.empty()) window.OpenSources(arguments.files);
    window.show();
    status = QApplication::exec();
  }
  Pub.SetMessageHost(nullptr);
  return status;
}
