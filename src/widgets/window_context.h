#pragma once
// The window's operation context. The widgets hold code-page bytes and convert them for
// Qt wherever a text is shown or typed, so the window keeps its one context here, built
// from the environment on first use.

#include "common/operation_context.h"
#include "common/system_locale.h"

namespace tolvarix {

const OperationContext& WindowContext();
// The tests fix the locale before any window is built.
void SetWindowLocale(SystemLocale locale);

}  // namespace tolvarix
