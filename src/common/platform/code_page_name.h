#pragma once
// The name of the code page the system's texts come in: the C library's character set of
// the locale on Linux, the ANSI code page on Windows ("CP936"; "UTF-8" for 65001).

#include <string>
#include <string_view>

namespace tolvarix::platform {

// The code page of the running process's texts (its messages, its file names).
std::string SystemCodePageName();
// The code page of the locale named `ctypeName` (LC_CTYPE's form, "zh_CN.GBK"); empty when
// the system does not know it.
std::string LocaleCodePageName(std::string_view ctypeName);

}  // namespace tolvarix::platform
