/*
 * Holds the process-wide context, built by the first reader or set beforehand by SetWindowLocale.
 */
#include "widgets/window_context.h"

#include <mutex>
#include <optional>
#include <utility>

namespace tolvarix {
namespace {

std::once_flag contextOnce;
std::optional<OperationContext> context;
TemporaryFiles temporaries;

}  // namespace

const OperationContext& WindowContext() {
  std::call_once(contextOnce, [] {
    if (!context) context = OperationContext{SystemLocale::FromEnvironment(), &temporaries};
  });
  return *context;
}

void SetWindowLocale(SystemLocale locale) {
  // Uses up the flag, so that a later WindowContext() skips the environment.
  std::call_once(contextOnce, [] {});
  context = OperationContext{std::move(locale), &temporaries};
}

}  // namespace tolvarix
