// The window tests need an application object; they draw on Qt's offscreen platform.

#include <gtest/gtest.h>

#include "ToolsUnit/unexpected_failure.h"
#include "ToolsUnit/web_engine_setup.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tolvarix::PrepareWebEngineEnvironment();
  // The tests run as root, where the browser engine's sandbox cannot run; the tests that
  // start the engine load only pages of their own from the loopback address.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  tolvarix::TolvarixApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvarix"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
