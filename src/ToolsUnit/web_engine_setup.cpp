#include "ToolsUnit/web_engine_setup.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace tolvarix {

void PrepareWebEngineEnvironment() {
  // The browser's sandbox is never turned off: as root the update page shows a local
  // text instead (TToolsFrm::RemotePageAllowed). Its shared OpenGL context is made only
  // when its module is loaded (LoadUpdateView).
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
  }
}

void QuietWebEngine() {
  QLoggingCategory::setFilterRules(
      QStringLiteral("qt.webenginecontext.debug=false\n"
                     "qt.webenginecontext.info=false\n"
                     "js=false\n"));
}

}  // namespace tolvarix
