/*
 * Tells whether a display can be expected and, while a NoDisplayGuard lives, routes Qt's messages
 * through HoldOrRefuse. A fatal one prints the refusal and ends the process; the others are
 * queued, and the destructor replays them. The queue and the previous handler are shared globals,
 * so guards must not overlap.
 */
#include "app/graphical_session.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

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
    std::_Exit(1);
  }
  // The context's strings may not outlive the call; the text is what matters.
  (void)context;
  heldMessages.push_back({type, text});
}

// A variable set to an empty string counts as unset.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool DisplayExpected() {
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

const char* NoDisplayMessage() {
  return "tolvarix: the window needs a graphical session and none was found; "
         "for the command line see tolvarix-cli --help";
}

NoDisplayGuard::NoDisplayGuard() { previousHandler = qInstallMessageHandler(HoldOrRefuse); }

NoDisplayGuard::~NoDisplayGuard() {
  // Restored before the replay, or the messages would be queued again.
  qInstallMessageHandler(previousHandler);
  std::vector<HeldMessage> held = std::move(heldMessages);
  heldMessages.clear();
  const QMessageLogContext context;
  for (const HeldMessage& m : held) qt_message_output(m.type, context, m.text);
}

}  // namespace tolvarix
