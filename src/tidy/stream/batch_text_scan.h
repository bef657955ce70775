#pragma once
// The code-page scan of a streamed source, batch by batch.

#include <cstddef>

#include "tidy/list/code_page_scan.h"
#include "tidy/stream/stream_sources.h"

namespace tolvarix {

// Scans the lines of `batch`, the first of them line `firstLine` (from 1) of its source.
// True when it found the source's first bad line.
bool ScanBatch(SourceTextScan& scan, const SourceBatch& batch, size_t firstLine);

}  // namespace tolvarix
