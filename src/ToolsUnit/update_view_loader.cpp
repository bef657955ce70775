#include "ToolsUnit/update_view_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>

#include "ToolsUnit/web_engine_setup.h"

// Qt's own hook for the context every OpenGL context shares with; the browser engine
// declares it the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace tolvarix {

namespace {

// The browser engine draws through a context shared with the window's. Qt makes that
// context at start-up only when asked to, which costs every run its memory (the OpenGL
// driver); it is made here instead, before the engine's library is loaded, so the engine
// finds it as if it had been there from the start.
void ShareOpenGLContexts() {
  if (qt_gl_global_share_context()) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  if (context->create()) {
    qt_gl_set_global_share_context(context);
  } else {
    delete context;
  }
}

QStringList Candidates(const QString& name) {
#ifdef Q_OS_WIN
  const QString file = QStringLiteral("%1.dll").arg(name);
#else
  const QString file = QStringLiteral("lib%1.so").arg(name);
#endif
  const QDir program(QCoreApplication::applicationDirPath());
  QStringList paths{program.filePath(file),
                    program.filePath(QStringLiteral("../" TOLVARIX_MODULE_DIR "/") + file),
                    QStringLiteral(TOLVARIX_INSTALL_MODULE_DIR "/") + file};
  paths.removeDuplicates();
  return paths;
}

}  // namespace

IUpdateView* LoadUpdateView(QWidget* parent, const QString& name, QString* error) {
  QStringList reasons;
  for (const QString& path : Candidates(name)) {
    if (!QFileInfo::exists(path)) {
      reasons << path + QStringLiteral(": not found");
      continue;
    }
    ShareOpenGLContexts();
    QuietWebEngine();
    // Never unloaded: the engine's threads run until the program ends.
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
      reasons << library.errorString();
      continue;
    }
    auto factory = reinterpret_cast<UpdateViewFactory>(library.resolve(kUpdateViewFactoryName));
    if (!factory) {
      reasons << library.errorString();
      continue;
    }
    if (IUpdateView* view = factory(parent)) return view;
    reasons << path + QStringLiteral(": no view made");
  }
  if (error) *error = reasons.join(QStringLiteral("; "));
  return nullptr;
}

}  // namespace tolvarix
