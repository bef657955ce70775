#pragma once
// The context the tests run the operations in: the locale of the test environment
// (LC_ALL=C.UTF-8), and no list of temporary files.

#include "common/operation_context.h"

namespace tolvarix {

inline const OperationContext& TestContext() {
  static const OperationContext context{SystemLocale::FromEnvironment()};
  return context;
}

}  // namespace tolvarix
