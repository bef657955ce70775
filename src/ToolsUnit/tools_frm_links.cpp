// The about page, the update page and the links to the maker's web site.

#include <QLabel>
#include <QUrl>

#include "ToolsUnit/tools_frm.h"
#include "common/platform/process.h"
#include "common/pub.h"

#include "ToolsUnit/unexpected_failure.h"
#include "ToolsUnit/update_view_loader.h"
#include "widgets/qt_text.h"

#ifdef TOLVARIX_WEBENGINE
#endif

namespace tolvarix {

namespace {

void OpenSite(IUrlOpener* opener) {
  DesktopUrlOpener desktop;
  (opener ? *opener : desktop).Open(SiteUrl());
}

QUrl ToUrl(std::string_view address) {
  return QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
}

}  // namespace

void TToolsFrm::FillSiteTexts() {
  const CodePage& page = Page();
  Label26->SetCaption(page.FromUtf8(OtherProgramsLinkText()));
  eLabel3->SetCaption(page.FromUtf8(ForumLinkText()));
  Label44->SetCaption(page.FromUtf8(AboutText()));
  StatusBar1->SetPanelText(0, page.FromUtf8(CreditLine()));
}

bool TToolsFrm::RemotePageAllowed() {
#ifdef TOLVARIX_WEBENGINE
  // The browser engine's sandbox cannot run with root's rights, and remote content never
  // runs without it.
  return !platform::RunsWithFullRights() || RemotePageEvenAsRoot;
#else
  return false;
#endif
}

void TToolsFrm::BuildUpdatePage() {
  // The browser engine starts several helper processes and takes more memory than the
  // rest of the window: it is made only when the update page first comes into view.
  connect(RzPageControl1, &QTabWidget::currentChanged, this,
          [this] { Guarded([this] { UpdatePageShown(); }); });
  if (!RemotePageAllowed()) ShowUpdatePageText();
}

void TToolsFrm::ShowUpdatePageText() {
  // No remote page: a short text with the page's address, filled in once the window's
  // texts are known (StartUpdatePage).
  auto* label = new QLabel(TabSheet10);
  label->setObjectName(QStringLiteral("WebBrowser2"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(label, &QLabel::linkActivated, this,
          [this] { Guarded([this] { OpenSite(UrlOpener); }); });
  WebBrowser2 = label;
  PlaceUpdatePageBrowser();
}

void TToolsFrm::PlaceUpdatePageBrowser() {
  if (WebBrowser2) {
    WebBrowser2->setGeometry(0, 21, TabSheet10->width(), std::max(0, TabSheet10->height() - 21));
  }
}

void TToolsFrm::UpdatePageShown() {
  if (!shownOnce_ || RzPageControl1->ActivePage() != TabSheet10 || WebBrowser2) return;
  QString error;
  IUpdateView* view = LoadUpdateView(TabSheet10, UpdateViewModule, &error);
  if (!view) {
    // Without its module the page shows the text of a run without a browser.
    qInfo("tolvarix: the update page has no browser: %s", qPrintable(error));
    ShowUpdatePageText();
    WebBrowser2->show();
    StartUpdatePage();
    return;
  }
  view->Widget()->setObjectName(QStringLiteral("WebBrowser2"));
  // A page that cannot be reached gives way to a short local one.
  view->OnLoadFinished([this, view](bool ok) {
    if (ok || localPageShown_) return;
    localPageShown_ = true;
    view->ShowHtml(UpdatePageUnreachableHtml());
  });
  updateView_ = view;
  WebBrowser2 = view->Widget();
  PlaceUpdatePageBrowser();
  WebBrowser2->show();
  StartUpdatePage();
}

QString TToolsFrm::UpdatePageUnreachableHtml() const {
  const QString address = ToUrl(UpdatePageAddress).toString().toHtmlEscaped();
  return QStringLiteral(
             "<html><body style=\"font-family: sans-serif; margin: 2em\">"
             "<p>%1</p><p><a href=\"%2\">%2</a></p><p>%3</p></body></html>")
      .arg(ToQt(Language->GetText("UpdFail")).toHtmlEscaped(), address,
           ToQt(Language->GetText("UpdRetry")).toHtmlEscaped());
}

void TToolsFrm::StartUpdatePage() {
  // Loads in the background; nothing waits for it.
  if (updateView_) {
    localPageShown_ = false;
    updateView_->Navigate(ToUrl(UpdatePageAddress));
    return;
  }
  if (auto* label = qobject_cast<QLabel*>(WebBrowser2)) {
    const QString site = ToUrl(SiteUrl()).toString().toHtmlEscaped();
    label->setText(QStringLiteral("<p>%1</p><p><a href=\"%2\">%2</a></p>")
                       .arg(ToQt(Language->GetText("UpdLocal")).toHtmlEscaped(), site));
  }
}

void TToolsFrm::Label26Click() { OpenSite(UrlOpener); }

void TToolsFrm::Label25Click() { OpenSite(UrlOpener); }

void TToolsFrm::eLabel3Click() { OpenSite(UrlOpener); }

void TToolsFrm::SpeedButton43Click() {
  if (updateView_) {
    // After the local page of a failed load, refresh tries the update page again.
    if (localPageShown_) {
      StartUpdatePage();
    } else {
      updateView_->Refresh();
    }
  }
}

}  // namespace tolvarix
