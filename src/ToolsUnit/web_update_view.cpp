// The tolvarix_update_view module: the update page's browser on Qt WebEngine. Only this
// module links the engine; the window loads it when the update page is first shown.

#include <QUrl>
#include <QWebEngineView>

#include "ToolsUnit/update_view.h"

namespace tolvarix {

namespace {

class WebUpdateView final : public QWebEngineView, public IUpdateView {
 public:
  explicit WebUpdateView(QWidget* parent) : QWebEngineView(parent) {}
  QWidget* Widget() override { return this; }
  void Navigate(const QUrl& address) override { load(address); }
  void ShowHtml(const QString& html) override { setHtml(html); }
  void Refresh() override { reload(); }
  void OnLoadFinished(std::function<void(bool)> done) override {
    connect(this, &QWebEngineView::loadFinished, this, std::move(done));
  }
};

}  // namespace

}  // namespace tolvarix

extern "C" Q_DECL_EXPORT tolvarix::IUpdateView* tolvarix_create_update_view(QWidget* parent) {
  // Owned by its parent, as every child widget is.
  return new tolvarix::WebUpdateView(parent);
}
