#pragma once
// Finds and loads the update page's browser module at run time.

#include <QString>

#include "ToolsUnit/update_view.h"

class QWidget;

namespace tolvarix {

// The module's file name without "lib" and ".so" (without ".dll" on Windows).
inline constexpr char kUpdateViewModuleName[] = "tolvarix_update_view";

// Looks for the module `name` beside the program (a portable copy, the build tree), then
// in the library folder relative to the program, then under the install prefix. Null,
// with the reason in `error`, when none loads: the page then shows its local text.
IUpdateView* LoadUpdateView(QWidget* parent, const QString& name, QString* error);

}  // namespace tolvarix
