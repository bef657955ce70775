#include "ToolsUnit/web_engine_setup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

namespace tolvarix {

void PrepareWebEngineEnvironment() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Chromium's sandbox cannot run as root; an explicit setting of the user wins.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

}  // namespace tolvarix
