#pragma once
// The context the tests run the operations in: the locale of the test environment
// (LC_ALL=C.UTF-8), and no list of temporary files. A Windows program's code page is the
// system's whatever LC_ALL says, so there the same locale is named outright.

#include "common/operation_context.h"

namespace tolvarix {

inline const OperationContext& TestContext() {
#ifdef _WIN32
  static const OperationContext context{SystemLocale::FromName("C.UTF-8")};
#else
  static const OperationContext context{SystemLocale::FromEnvironment()};
#endif
  return context;
}

}  // namespace tolvarix
