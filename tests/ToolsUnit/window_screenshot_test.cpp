// With TOLVARIX_SCREENSHOT set to a .png path, draws the tidy page there (the README's
// picture); TOLVARIX_SCREENSHOT_INI may name a translation file to draw it with.

#include <QCoreApplication>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

TEST_F(WindowTest, ScreenshotOfTheTidyPage) {
  const char* target = std::getenv("TOLVARIX_SCREENSHOT");
  if (!target || !*target) GTEST_SKIP() << "set TOLVARIX_SCREENSHOT to a .png path";
  if (const char* ini = std::getenv("TOLVARIX_SCREENSHOT_INI"); ini && *ini) {
    std::filesystem::copy_file(ini, dir.Path("ToolsBig5.ini"));
  }
  TToolsFrm& w = Window();
  w.edtSourceAddr->SetText("d:\\mail\\mail1.txt\r\nd:\\mail\\mail2.txt\r\n");
  w.edtOutAddr->SetText("d:\\mail\\all.txt");
  ShowQuietly(w);
  if (const char* page = std::getenv("TOLVARIX_SCREENSHOT_PAGE"); page && *page) {
    w.RzPageControl1->SetTabIndex(std::atoi(page));
  }
  if (const char* busy = std::getenv("TOLVARIX_SCREENSHOT_BUSY"); busy && *busy == '1') {
    w.BeginBusy();
  }
  QCoreApplication::processEvents();

  EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(target), "PNG"));
  w.EndBusy();
  w.hide();
}

}  // namespace
}  // namespace tolvarix::testing
