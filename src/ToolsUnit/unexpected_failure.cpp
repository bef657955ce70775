/*
 * Rethrows a captured exception to sort it by type and shows its text, and catches what escapes an
 * event handler so that the event loop goes on.
 */
#include "ToolsUnit/unexpected_failure.h"

#include <new>
#include <string>

#include "common/pub.h"

namespace tolvarix {

void ShowUnexpectedFailure(const std::exception_ptr& failure) noexcept {
  try {
    std::string text = "Unexpected failure";
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      text = "Out of memory";
    } catch (const std::exception& e) {
      // An exception whose what() is empty keeps the general text.
      if (*e.what()) text = e.what();
    } catch (...) {
    }
    Pub.ShowInfo(text);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

bool TolvarixApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowUnexpectedFailure(std::current_exception());
    return false;
  }
}

}  // namespace tolvarix
