/*
 * Passes a UTF-8 address to the desktop's URL handler and drops the call's result.
 */
#include "ToolsUnit/url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace tolvarix {

void DesktopUrlOpener::Open(std::string_view url) {
  QDesktopServices::openUrl(
      QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

}  // namespace tolvarix
