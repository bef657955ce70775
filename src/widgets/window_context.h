#pragma once
// The window's operation context, built from the environment on first use. The program's
// main takes it once and hands it to the form, which passes it on (TBaseFrm::Context) to
// the operations, the settings file and the language table.
//
// What stays global, and why: the widgets hold code-page bytes and convert them for Qt
// wherever a text is shown or typed (ToQt, FromQt in widgets/qt_text.cpp, the only other
// reader). Every setter of every widget converts, the message boxes and file dialogs do
// outside any form, and Qt hands a widget no context of its own; the window has one code
// page for the whole process. The temporary files stay with the context for as long as
// the process runs, since the signal handler empties them (TemporaryFiles::RemoveOnSignal).

#include "common/operation_context.h"
#include "common/system_locale.h"

namespace tolvarix {

const OperationContext& WindowContext();
// The tests fix the locale before any window is built.
void SetWindowLocale(SystemLocale locale);

}  // namespace tolvarix
