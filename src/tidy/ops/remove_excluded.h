#pragma once
// Exclusion over a list held whole, without the frame: the reference the streamed
// operation is checked against.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"
#include "tidy/list/removed_sink.h"
#include "tidy/ops/exclusion_index.h"

namespace tolvarix {

// Removes from `addresses` every entry that equals (CompareNoCase) an entry of one of the
// exclusion files, every copy of it; the rest keep their order. Yields before positions
// 0, 2000, 4000 ..., walking from the last position to the first. Each entry removed goes
// to `removed` (when given) with the path of the first file that holds it.
void RemoveExcluded(AddressList& addresses, std::span<const ExclusionFile> files,
                    const SystemLocale& locale, FrameHost& host, RemovedSink* removed = nullptr);
void RemoveExcluded(AddressList& addresses, const AddressList& exclusions,
                    const SystemLocale& locale, FrameHost& host);

}  // namespace tolvarix
