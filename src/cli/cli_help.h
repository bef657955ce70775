#pragma once
// The texts the command line prints about itself: --help, --version and the short usage
// of a bare call.

#include <cstdio>

#include "common/system_locale.h"

namespace tolvarix {

// The full help on stdout; `locale` is the one the operations would use.
void PrintHelp(const SystemLocale& locale);
void PrintVersion();
// The two usage lines and the hint to --help, on stderr.
void PrintShortUsage();

}  // namespace tolvarix
