// Closing the window asks first; only Yes saves the settings and closes.

#include <filesystem>

#include "window_fixture.h"

namespace tolvarix::testing {
namespace {

TEST_F(WindowTest, NoKeepsTheWindowOpenAndWritesNothing) {
  TToolsFrm& w = Window();
  ShowQuietly(w);
  w.edtOutAddr->SetText("out.txt");
  messages.answers = {false};

  // QWidget::close() returns false when the close event is ignored, so this shows that No stopped
  // the event.
  EXPECT_FALSE(w.close());

  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_TRUE(messages.boxes[0].question);
  EXPECT_EQ(messages.boxes[0].text, "确认要退出吗？");
  EXPECT_EQ(messages.boxes[0].caption, "Tolvarix");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("tools-setting.ini")));
  // The refused close left the window showing. hide() sends no close event, so it asks no second
  // question, for which no answer is scripted.
  w.hide();
}

TEST_F(WindowTest, YesSavesTheSettingsAndCloses) {
  TToolsFrm& w = Window();
  ShowQuietly(w);
  w.edtOutAddr->SetText("out.txt");
  messages.answers = {true};

  EXPECT_TRUE(w.close());

  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(messages.boxes.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("tools-setting.ini")));
}

}  // namespace
}  // namespace tolvarix::testing
