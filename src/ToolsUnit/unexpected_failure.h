#pragma once
// The application's one handler of unexpected failures: it shows the failure's text in
// a message box and lets the window go on. Handlers run their work through Guarded so a
// failure never unwinds through Qt's own frames.

#include <exception>
#include <utility>

#include <QApplication>

namespace tolvarix {

// Shows the text of the failure held by `failure` with Pub.ShowInfo.
void ShowUnexpectedFailure(const std::exception_ptr& failure) noexcept;

// Runs `work`; a failure escaping it goes to ShowUnexpectedFailure.
template <typename Work>
void Guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    ShowUnexpectedFailure(std::current_exception());
  }
}

// The program's application object: a failure escaping any event handler ends up in the
// same handler instead of ending the program.
class TolvarixApplication : public QApplication {
 public:
  TolvarixApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tolvarix
