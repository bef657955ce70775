#pragma once
// What the operations need of the process they run in, built once by each front end
// and handed down: the user's locale and the list of temporary files to remove on a
// signal. Tests build one per locale they want, several in one process.

#include <cstddef>

#include "common/system_locale.h"
#include "common/temporary_files.h"

namespace tolvarix {

struct OperationContext {
  SystemLocale locale;
  // The safe writes list their temporary files here; null when no one removes them on
  // a signal.
  TemporaryFiles* temporaries = nullptr;
  // Bytes per read of a streamed source; 0 for the usual size. Tests make it tiny so
  // that lines cross the chunk borders.
  size_t streamChunk = 0;
};

}  // namespace tolvarix
