#pragma once
// The window shows code-page bytes through Qt, which speaks Unicode: every text crosses
// here, in the code page of the window's locale.

#include <QString>

#include <string>
#include <string_view>

namespace tolvarix {

// Code-page bytes as a QString for display.
QString ToQt(std::string_view bytes);
// A QString typed or shown by Qt as code-page bytes.
std::string FromQt(const QString& text);

}  // namespace tolvarix
