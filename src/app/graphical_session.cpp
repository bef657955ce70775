#include "app/graphical_session.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/version.h"

namespace tolvarix {

namespace {

struct HeldMessage {
  QtMsgType type;
  QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void HoldOrRefuse(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", NoDisplayMessage());
    std::fflush(stderr);
    ::_exit(1);
  }
  // The context's strings may not outlive the call; the text is what matters.
  (void)context;
  heldMessages.push_back({type, text});
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

int HandleWindowCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tolvarix (Tolvarix) %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: tolvarix [--version | --help]\n"
          "\n"
          "Opens the Tolvarix window, which tidies lists of e-mail addresses kept in\n"
          "plain-text files. The window needs a graphical session; for scripts, servers\n"
          "and very large lists use tolvarix-cli (tolvarix-cli --help).\n"
          "\n"
          "Files:\n"
          "  tools-setting.ini  the window's inputs, beside the program when that folder\n"
          "                     holds one or is writable, else in\n"
          "                     $XDG_CONFIG_HOME/tolvarix/ (~/.config/tolvarix/)\n"
          "  ToolsBig5.ini      a translation of the window's texts, read beside the\n"
          "                     program, else in $XDG_CONFIG_HOME/tolvarix/\n"
          "\n"
          "Options:\n"
          "  -h, --help         this text\n"
          "      --version      the program's version\n");
      return 0;
    }
  }
  return -1;
}

bool DisplayExpected() {
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

const char* NoDisplayMessage() {
  return "tolvarix: the window needs a graphical session and none was found; "
         "for the command line see tolvarix-cli --help";
}

NoDisplayGuard::NoDisplayGuard() { previousHandler = qInstallMessageHandler(HoldOrRefuse); }

NoDisplayGuard::~NoDisplayGuard() {
  qInstallMessageHandler(previousHandler);
  std::vector<HeldMessage> held = std::move(heldMessages);
  heldMessages.clear();
  const QMessageLogContext context;
  for (const HeldMessage& m : held) qt_message_output(m.type, context, m.text);
}

}  // namespace tolvarix
