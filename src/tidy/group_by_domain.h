#pragma once
// Grouping by domain and deduplication over lists, without the frame, for tests and
// for the operations.

#include <span>
#include <string>

#include "common/system_locale.h"
#include "tidy/address_list.h"
#include "tidy/frame_host.h"
#include "tidy/removed_sink.h"

namespace tolvarix {

// Fills `output` with the entries of `addresses` in the order of their domain keys (the
// text after the first "@", a to z raised) as SortAddressList leaves the keys. Yields
// before positions 0, 2000, 4000 ... of the key loop and of the output loop.
void GroupAddresses(const AddressList& addresses, AddressList& output, const SystemLocale& locale,
                    FrameHost& host);

// Sorts `list` with SortAddressList, then keeps an entry only when it is not equal
// (CompareNoCase) to the last one kept. Each entry dropped goes to `removed` (when given)
// with the entry kept in its place, in the order of the list as it was.
void DedupeAddressList(AddressList& list, const SystemLocale& locale,
                       RemovedSink* removed = nullptr);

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
