#include "ToolsUnit/program_icon.h"

#include <QtGlobal>

// Resources of a static library are registered by hand, outside any namespace.
static void RegisterIconResources() { Q_INIT_RESOURCE(program_icon); }

namespace tolvarix {

QIcon ProgramIcon() {
  static const bool registered = (RegisterIconResources(), true);
  (void)registered;
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/tolvarix/icons/tolvarix-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace tolvarix
