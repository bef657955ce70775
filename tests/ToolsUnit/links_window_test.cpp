// The about page's texts, the links to the maker's site and the embedded update page.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/version.h"
#include "window_fixture.h"

#ifdef TOLVARIX_WEBENGINE
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#endif

namespace tolvarix::testing {
namespace {

class RecordingOpener : public IUrlOpener {
 public:
  void Open(std::string_view url) override { opened.emplace_back(url); }
  std::vector<std::string> opened;
};

// The update page's browser runs here as root, on pages of the test's own.
class LinksWindowTest : public WindowTest {
 protected:
  LinksWindowTest() { TToolsFrm::RemotePageEvenAsRoot = true; }
  ~LinksWindowTest() override {
    form.reset();
    TToolsFrm::RemotePageEvenAsRoot = false;
  }
};

TEST_F(LinksWindowTest, LinksHandTheSiteAddressToTheOpener) {
  TToolsFrm& w = Window();
  RecordingOpener opener;
  w.UrlOpener = &opener;
  w.Label26Click();
  w.eLabel3Click();
  w.Label25Click();
  const std::string site(SiteUrl());
  EXPECT_EQ(opener.opened, (std::vector<std::string>{site, site, site}));
  EXPECT_EQ(site, "https://tolvarix.example.com");
  EXPECT_EQ(UpdatePageUrl(), site + "/update/main1.htm");
}

TEST_F(LinksWindowTest, AboutPageAndStatusBarShowTheBuildsTexts) {
  TToolsFrm& w = Window();
  const std::string site(SiteUrl());
  EXPECT_EQ(w.eLabel3->Caption(), "点击进入论坛(" + site + ")");
  const std::string about = w.Label44->Caption();
  EXPECT_TRUE(about.starts_with("使用许可协议：\n    1.")) << about;
  EXPECT_NE(about.find("\n    4.如果你不同意以上条款，请不要使用该软件，谢谢合作！\n\n"),
            std::string::npos);
  EXPECT_NE(about.find("欢迎使用我们的以下软件：\n    1."), std::string::npos);
  EXPECT_TRUE(about.ends_with("\n主站下载：" + site)) << about;
  EXPECT_EQ(w.lblVersion->Caption(), "版本：" + std::string(kVersion));
  EXPECT_EQ(w.lblVersion->Widget()->parentWidget(), w.TabSheet8);
  ASSERT_EQ(w.StatusBar1->PanelCount(), 2u);
  EXPECT_EQ(w.StatusBar1->Panel(0).Width, 450);
  EXPECT_EQ(w.StatusBar1->Panel(0).Text, std::string(CreditLine()));
  EXPECT_EQ(w.StatusBar1->Panel(1).Width, 50);
  EXPECT_EQ(w.StatusBar1->Panel(1).Text, "");
}

#ifdef TOLVARIX_WEBENGINE
// Serves the update page and counts its requests.
class UpdatePageServer {
 public:
  UpdatePageServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (socket->readAll().startsWith("GET /update/main1.htm ")) ++requests;
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
              "Content-Length: 9\r\nConnection: close\r\n\r\n<p>up</p>");
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string Address() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/update/main1.htm";
  }
  // Runs the event loop until `count` requests came or the time is up.
  bool WaitFor(int count, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (requests < count && timer.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return requests >= count;
  }
  int requests = 0;

 private:
  QTcpServer server_;
};
#endif

#ifdef TOLVARIX_WEBENGINE
// The processes this one has started that are still there (the browser engine's helpers).
int ChildProcesses() {
  int children = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = TempDir::Read(entry.path() / "stat");
    // pid (comm) state ppid ...: the comm may hold blanks, so read after its ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self) ++children;
  }
  return children;
}

// Whether the browser engine's library is in this process.
bool EngineLoaded() {
  return TempDir::Read("/proc/self/maps").find("libQt6WebEngineCore") != std::string::npos;
}
#endif

TEST_F(LinksWindowTest, UpdatePageLoadsWhenFirstShownAndAgainOnRefresh) {
#ifndef TOLVARIX_WEBENGINE
  GTEST_SKIP() << "built without Qt WebEngine: the update page has no browser";
#else
  UpdatePageServer server;
  TToolsFrm& w = Window();
  w.UpdatePageAddress = server.Address();
  const int childrenBefore = ChildProcesses();
  // Earlier tests may have loaded the engine already; the first one here must not have.
  const bool engineBefore = EngineLoaded();
  w.show();
  // Shown on the tidy page: no browser, no request, no helper process.
  server.WaitFor(1, 1500);
  EXPECT_EQ(server.requests, 0);
  EXPECT_EQ(w.WebBrowser2, nullptr);
  EXPECT_EQ(ChildProcesses(), childrenBefore);
  EXPECT_EQ(EngineLoaded(), engineBefore);
  w.RzPageControl1->SetActivePage(w.TabSheet8);
  EXPECT_EQ(w.WebBrowser2, nullptr);

  w.RzPageControl1->SetActivePage(w.TabSheet10);
  ASSERT_TRUE(server.WaitFor(1)) << "the update page was never requested";
  EXPECT_TRUE(EngineLoaded());
  w.RzPageControl1->SetActivePage(w.TabSheet1);
  w.RzPageControl1->SetActivePage(w.TabSheet10);  // showing it again loads nothing
  server.WaitFor(2, 1500);
  EXPECT_EQ(server.requests, 1);

  w.SpeedButton43->Click();
  ASSERT_TRUE(server.WaitFor(2));
  EXPECT_EQ(server.requests, 2);

  // The browser fills the page below the tool strip and follows the window's size.
  w.resize(w.width() + 100, w.height() + 50);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.WebBrowser2->geometry(),
            QRect(0, 21, w.TabSheet10->width(), w.TabSheet10->height() - 21));
  EXPECT_EQ(w.Panel6->Width(), w.TabSheet10->width());
#endif
}

#ifdef TOLVARIX_WEBENGINE
TEST_F(LinksWindowTest, UnreachableUpdatePageShowsALocalPageAndRefreshTriesAgain) {
  std::string closed;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closed = "http://127.0.0.1:" + std::to_string(probe.serverPort()) + "/update/main1.htm";
  }  // nothing listens there any more
  TToolsFrm& w = Window();
  w.UpdatePageAddress = closed;
  w.show();
  w.RzPageControl1->SetActivePage(w.TabSheet10);
  QElapsedTimer timer;
  timer.start();
  while (!w.UpdatePageIsLocal() && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_TRUE(w.UpdatePageIsLocal()) << "a failed load left the browser's own error page";
  const QString html = w.UpdatePageUnreachableHtml();
  EXPECT_TRUE(html.contains(QString::fromStdString(closed))) << html.toStdString();
  EXPECT_TRUE(html.contains(QString::fromUtf8("“刷新”"))) << html.toStdString();

  // Refresh loads the update page again, not the local page.
  UpdatePageServer server;
  w.UpdatePageAddress = server.Address();
  w.SpeedButton43->Click();
  ASSERT_TRUE(server.WaitFor(1));
  EXPECT_FALSE(w.UpdatePageIsLocal());
  w.hide();
}

// A module that is not there, or not loadable, leaves the page its local text and link.
TEST_F(LinksWindowTest, UpdatePageWithoutItsModuleShowsTheLocalText) {
  // Beside the tests, where the loader looks first.
  const std::filesystem::path broken =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
      "libtolvarix_broken_view.so";
  { std::ofstream(broken) << "not a library"; }
  for (const char* module : {"tolvarix_no_such_view", "tolvarix_broken_view"}) {
    SCOPED_TRACE(module);
    UpdatePageServer server;
    TToolsFrm& w = Window();
    w.UpdatePageAddress = server.Address();
    w.UpdateViewModule = QString::fromLatin1(module);
    w.show();
    w.RzPageControl1->SetActivePage(w.TabSheet10);
    auto* label = qobject_cast<QLabel*>(w.WebBrowser2);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    const std::string text = label->text().toStdString();
    EXPECT_NE(text.find(SiteUrl()), std::string::npos) << text;
    w.SpeedButton43->Click();  // refresh has nothing to reload
    server.WaitFor(1, 500);
    EXPECT_EQ(server.requests, 0);
    form.reset();
  }
  std::filesystem::remove(broken);
}
#endif

}  // namespace
}  // namespace tolvarix::testing
