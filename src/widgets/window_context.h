#pragma once
// The window's operation context, built from the environment on first use. The program's
// main takes it once and hands it to the form, which passes it on (TBaseFrm::Context) to
// the operations, the settings file and the language table.
//
// What stays global, and why: the widgets hold code-page bytes and convert them for Qt
// wherever a text is shown or typed (ToQt, FromQt in widgets/qt_text.cpp, the only other
// reader). Qt builds and reparents widgets without a way to hand them a context, and a
// Qt signal or dialog can reach a widget outside any form; the code page is one for the
// process. The temporary-files handler is global for the same reason a signal handler
// is: Ctrl-C must find every write under way.

#include "common/operation_context.h"
#include "common/system_locale.h"

namespace tolvarix {

const OperationContext& WindowContext();
// The tests fix the locale before any window is built.
void SetWindowLocale(SystemLocale locale);

}  // namespace tolvarix
