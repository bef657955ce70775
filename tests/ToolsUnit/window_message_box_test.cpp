// The window's message boxes: icons, buttons, caption and answers, read off the open box.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "ToolsUnit/file_dialogs.h"
#include "ToolsUnit/qt_message_host.h"

namespace tolvarix {
namespace {

// Opens real message boxes and answers them from inside. Each test queues a zero-delay timer and
// then makes the call that shows the box; that call blocks until the box closes, so the timer
// fires in the box's own event loop. The callback finds the box as the active modal widget, copies
// what the test needs and presses a button. The expectations run after the call has returned, on
// the copies alone.
struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  QString text;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  Qt::WindowModality modality = Qt::NonModal;
};

SeenBox Read(const QMessageBox& box) {
  // Everything is copied by value, since the box is not to be touched once it has closed. The
  // default button is turned from a pointer into its standard value so that it can be compared
  // later.
  return {box.icon(),
          box.windowTitle(),
          box.text(),
          box.standardButtons(),
          box.standardButton(box.defaultButton()),
          box.windowModality()};
}

TEST(QtMessageHostTest, InformationBoxHasOneOkButton) {
  QtMessageHost host;
  // Static, so that the lambda can reach it without capturing anything.
  static SeenBox seen;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = Read(*box);
    box->button(QMessageBox::Ok)->click();
  });
  host.ShowInfo("整理完成！", "Tolvarix");
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.caption, QStringLiteral("Tolvarix"));
  EXPECT_EQ(seen.text, QString::fromUtf8("整理完成！"));
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

TEST(QtMessageHostTest, DetailsGoBehindTheDetailsButton) {
  QtMessageHost host;
  static QString details;
  static QString text;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // The details are read apart from the main text, to show that they are not simply appended to
    // it.
    details = box->detailedText();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  host.ShowDetailedInfo("整理完成！", "Tolvarix", "/a.txt: 文件不存在");
  EXPECT_EQ(text, QString::fromUtf8("整理完成！"));
  EXPECT_EQ(details, QString::fromUtf8("/a.txt: 文件不存在"));
}

TEST(QtMessageHostTest, QuestionIsTrueOnlyForYes) {
  QtMessageHost host;
  static SeenBox seen;
  // Queues the answer first and then asks, returning what the host made of it. NoButton stands for
  // closing the box without pressing anything.
  auto ask = [&](QMessageBox::StandardButton press) {
    QTimer::singleShot(0, [press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = Read(*box);
      if (press == QMessageBox::NoButton) {
        box->close();
      } else {
        box->button(press)->click();
      }
    });
    return host.AskYesNo("确认要退出吗？", "Tolvarix");
  };

  EXPECT_TRUE(ask(QMessageBox::Yes));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.text, QString::fromUtf8("确认要退出吗？"));
  EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
  // Return pressed on the open box therefore means Yes.
  EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_FALSE(ask(QMessageBox::No));
  EXPECT_FALSE(ask(QMessageBox::NoButton));  // closed without an answer
}

TEST(QtMessageHostTest, MarkupInATextIsShownAsItIs) {
  // A save failure naming a path that holds tags.
  const std::string text = "保存时出错！/tmp/<b>list</b><img src=\"x.png\">&amp;.txt";
  static Qt::TextFormat format = Qt::AutoText;
  static QString shown;
  auto readThenPress = [](QMessageBox::StandardButton press) {
    QTimer::singleShot(0, [press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      format = box->textFormat();
      shown = box->text();
      box->button(press)->click();
    });
  };
  QtMessageHost host;
  readThenPress(QMessageBox::Ok);
  host.ShowInfo(text, "Tolvarix");
  // The format is the check that matters: text() gives back the string as it was set, even when
  // the box draws it as markup.
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, QString::fromStdString(text));

  readThenPress(QMessageBox::No);
  host.AskYesNo(text, "Tolvarix");
  EXPECT_EQ(format, Qt::PlainText);

  // Put back to another value, so that the PlainText left by the boxes before cannot pass for this
  // one's.
  format = Qt::AutoText;
  readThenPress(QMessageBox::Ok);
  QtFileChooser().ShowPlainMessage(nullptr, QString::fromStdString(text));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, QString::fromStdString(text));
}

TEST(QtMessageHostTest, AShortTextGivesABoxWideEnoughForItsTitle) {
  QtMessageHost host;
  static int width = 0;
  static int titleWidth = 0;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    width = box->width();
    // Measured in the box's own font, as the title bar's font belongs to the window manager.
    titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
    box->button(QMessageBox::Ok)->click();
  });
  // A single digit needs hardly any room, so the width has to come from the title: one of 60
  // pixels asks for a box of at least 210.
  host.ShowInfo("0", "Tolvarix");
  // The title and the window manager's buttons beside it.
  EXPECT_GE(width, titleWidth + 150);
}

}  // namespace
}  // namespace tolvarix
