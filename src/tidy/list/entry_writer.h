#pragma once
// Writes a run of entries as an address file, each followed by a given line end, with
// the safe write. Splitting writes ranges of the gathered list with it, suffix appending
// puts its suffix in front of the CR LF; neither copies the list.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/safe_file_writer.h"
#include "common/temporary_files.h"
#include "tidy/list/address_list.h"

namespace tolvarix {

// Writes every entry of `entries` followed by `lineEnd` to `path`, listing the temporary
// file in `temporaries` (may be null). `beforeEntry`, when
// given, is called with the position before entries 0, 2000, 4000 ... On failure
// `error` tells why and the previous file at `path` is untouched. The text is built on
// worker threads unless `ownThreads` is false (for callers that already write several
// files at once).
bool WriteEntryLines(std::span<const AddressList::Entry> entries, const std::string& path,
                     std::string_view lineEnd, TemporaryFiles* temporaries,
                     const std::function<void(size_t)>& beforeEntry = nullptr,
                     std::string* error = nullptr, bool ownThreads = true);
// The same into a writer already opened (standard output, for one), committed at the end.
bool WriteEntryLines(std::span<const AddressList::Entry> entries, SafeFileWriter& writer,
                     std::string_view lineEnd,
                     const std::function<void(size_t)>& beforeEntry = nullptr,
                     std::string* error = nullptr, bool ownThreads = true);

}  // namespace tolvarix
