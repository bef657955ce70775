#include "widgets/t_look_and_feel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace tolvarix {

TLookAndFeel::TLookAndFeel(TComponent* owner, QObject* parent, std::string_view name)
    : QObject(parent), TComponent(owner, name) {
  SyncObjectName();
}

void TLookAndFeel::SetActive(bool active) {
  active_ = active;
  if (!active_ || !qApp) return;
  const QString wanted = QString::fromLatin1(kStyleName.data(), kStyleName.size());
  // Setting the same style again would reset every palette for nothing.
  if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) == 0) return;
  if (QStyle* style = QStyleFactory::create(wanted)) QApplication::setStyle(style);
}

}  // namespace tolvarix
