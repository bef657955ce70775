#pragma once
// The update page's browser as the window sees it. The browser engine lives in a module
// of its own (tolvarix_update_view), loaded only when the page is first shown, so the
// window neither links nor starts it before.

#include <functional>

class QString;
class QUrl;
class QWidget;

namespace tolvarix {

// Made by the module's factory as a child of the widget it is given, which owns it.
class IUpdateView {
 public:
  virtual QWidget* Widget() = 0;
  virtual void Navigate(const QUrl& address) = 0;
  virtual void ShowHtml(const QString& html) = 0;
  virtual void Refresh() = 0;
  // Called once each load has ended, true when the page came.
  virtual void OnLoadFinished(std::function<void(bool)> done) = 0;

 protected:
  IUpdateView() = default;
  ~IUpdateView() = default;
  IUpdateView(const IUpdateView&) = delete;
  IUpdateView& operator=(const IUpdateView&) = delete;
};

// The module's one exported function.
using UpdateViewFactory = IUpdateView* (*)(QWidget* parent);
inline constexpr char kUpdateViewFactoryName[] = "tolvarix_create_update_view";

}  // namespace tolvarix
