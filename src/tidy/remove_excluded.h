#pragma once
// The removal of exclusion, without the frame, for the operation and its tests.

#include <span>
#include <string>

#include "common/system_locale.h"
#include "tidy/address_list.h"
#include "tidy/frame_host.h"
#include "tidy/removed_sink.h"

namespace tolvarix {

// One exclusion file: its path as given and its entries.
struct ExclusionFile {
  std::string path;
  AddressList entries;
};

// Removes from `addresses` every entry that equals (CompareNoCase) an entry of one of the
// exclusion files, every copy of it; the rest keep their order. Yields before positions
// 0, 2000, 4000 ..., walking from the last position to the first. Each entry removed goes
// to `removed` (when given) with the path of the first file that holds it.
void RemoveExcluded(AddressList& addresses, std::span<const ExclusionFile> files,
                    const SystemLocale& locale, FrameHost& host, RemovedSink* removed = nullptr);
void RemoveExcluded(AddressList& addresses, const AddressList& exclusions,
                    const SystemLocale& locale, FrameHost& host);

}  // namespace tolvarix
