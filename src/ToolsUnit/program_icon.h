#pragma once
// The program's icon (data/icons), built into the program for the window and its boxes.

#include <QIcon>

namespace tolvarix {

QIcon ProgramIcon();

}  // namespace tolvarix
