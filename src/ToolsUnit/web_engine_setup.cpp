#include "ToolsUnit/web_engine_setup.h"

#include <QCoreApplication>

namespace tolvarix {

void PrepareWebEngineEnvironment() {
  // The browser view needs shared contexts. Its sandbox is never turned off: as root the
  // update page shows a local text instead (TToolsFrm::RemotePageAllowed).
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace tolvarix
