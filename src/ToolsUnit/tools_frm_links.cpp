// The about page, the update page and the links to the maker's web site.

#include <QLabel>
#include <QUrl>

#include "ToolsUnit/tools_frm.h"
#include "common/pub.h"

#ifdef TOLVARIX_WEBENGINE
#include <QWebEngineView>
#include "widgets/window_context.h"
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
  const CodePage& page = WindowContext().locale.Page();
  Label26->SetCaption(page.FromUtf8(OtherProgramsLinkText()));
  eLabel3->SetCaption(page.FromUtf8(ForumLinkText()));
  Label44->SetCaption(page.FromUtf8(AboutText()));
  StatusBar1->SetPanelText(0, page.FromUtf8(CreditLine()));
}

void TToolsFrm::BuildUpdatePage() {
#ifdef TOLVARIX_WEBENGINE
  // A page that cannot be reached shows the browser's own error page.
  WebBrowser2 = new QWebEngineView(TabSheet10);
  WebBrowser2->setObjectName(QStringLiteral("WebBrowser2"));
#else
  auto* label = new QLabel(TabSheet10);
  label->setObjectName(QStringLiteral("WebBrowser2"));
  // Built without an embedded browser: the page's address, to copy into one.
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setText(ToUrl(UpdatePageAddress).toString());
  WebBrowser2 = label;
#endif
  WebBrowser2->setGeometry(0, 21, TabSheet10->width(), std::max(0, TabSheet10->height() - 21));
}

void TToolsFrm::StartUpdatePage() {
#ifdef TOLVARIX_WEBENGINE
  // Loads in the background; nothing waits for it or looks at the outcome.
  if (auto* view = qobject_cast<QWebEngineView*>(WebBrowser2)) view->load(ToUrl(UpdatePageAddress));
#endif
}

void TToolsFrm::Label26Click() { OpenSite(UrlOpener); }

void TToolsFrm::Label25Click() { OpenSite(UrlOpener); }

void TToolsFrm::eLabel3Click() { OpenSite(UrlOpener); }

void TToolsFrm::SpeedButton43Click() {
#ifdef TOLVARIX_WEBENGINE
  if (auto* view = qobject_cast<QWebEngineView*>(WebBrowser2)) view->reload();
#endif
}

}  // namespace tolvarix
