#include "ToolsUnit/web_engine_setup.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

namespace tolvarix {

void PrepareWebEngineEnvironment() {
  // The browser view needs shared contexts. Its sandbox is never turned off: as root the
  // update page shows a local text instead (TToolsFrm::RemotePageAllowed).
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
