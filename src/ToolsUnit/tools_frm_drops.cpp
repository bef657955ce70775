// Files dragged from a file manager onto the source, output and exclusion boxes.

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <string>
#include <vector>

#include "ToolsUnit/folder_walk.h"
#include "ToolsUnit/redraw_suspension.h"
#include "ToolsUnit/tools_frm.h"
#include "ToolsUnit/unexpected_failure.h"
#include "common/path_helpers.h"

namespace tolvarix {

namespace {

struct DroppedPath {
  std::string path;  // as the file system names it, like the dialogs' paths
  bool folder = false;
};

// The local files and folders among the dropped addresses; links of the web, and
// anything else that is not a local file, are left out.
std::vector<DroppedPath> LocalPaths(const QMimeData* mime) {
  std::vector<DroppedPath> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString local = url.toLocalFile();
    const QFileInfo info(local);
    if (local.isEmpty() || !info.exists()) continue;
    paths.push_back({QFile::encodeName(local).toStdString(), info.isDir()});
  }
  return paths;
}

// The first dropped file, for the boxes that hold one path.
const DroppedPath* FirstFile(const std::vector<DroppedPath>& paths) {
  for (const DroppedPath& p : paths) {
    if (!p.folder) return &p;
  }
  return nullptr;
}

}  // namespace

void TToolsFrm::AcceptFileDrops() {
  // The memo's drops arrive at its viewport.
  for (QWidget* target : {edtSourceAddr->viewport(), static_cast<QWidget*>(edtOutAddr),
                          static_cast<QWidget*>(edtExceptFile)}) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
  }
}

void TToolsFrm::DropOnSources(const std::vector<std::string>& paths) {
  RedrawSuspension suspended(*edtSourceAddr);
  for (const std::string& path : paths) {
    if (IsExistingFile(path)) {
      edtSourceAddr->AddLine(path);
    } else {
      WalkFolder(path.back() == '/' ? path : path + '/',
                 [this](const std::string& file) { edtSourceAddr->AddLine(file); });
    }
  }
}

bool TToolsFrm::HandleFileDrop(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  const bool sources = watched == edtSourceAddr->viewport();
  TEdit* box = watched == edtOutAddr      ? edtOutAddr
               : watched == edtExceptFile ? edtExceptFile
                                          : nullptr;
  if (!sources && !box) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  // Plain text is dragged and dropped as the edit boxes always do.
  if (!drop->mimeData() || !drop->mimeData()->hasUrls()) return false;

  const std::vector<DroppedPath> paths = LocalPaths(drop->mimeData());
  const bool usable = sources ? !paths.empty() : FirstFile(paths) != nullptr;
  if (!usable) {
    // Addresses that name no local file are refused, never typed in as text.
    drop->ignore();
    return true;
  }
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type != QEvent::Drop) return true;
  Guarded([&] {
    if (sources) {
      std::vector<std::string> list;
      list.reserve(paths.size());
      for (const DroppedPath& p : paths) list.push_back(p.path);
      DropOnSources(list);
    } else {
      box->SetText(FirstFile(paths)->path);
    }
  });
  return true;
}

}  // namespace tolvarix
