#pragma once
// The removal of exclusion, without the frame, for the operation and its tests.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"
#include "tidy/list/removed_sink.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/remove_marked.h"

namespace tolvarix {

// One exclusion file: its path as given and its entries.
struct ExclusionFile {
  std::string path;
  AddressList entries;
};

// The exclusion files as one sorted set, asked entry by entry which file holds it first.
class ExclusionMatch {
 public:
  // `options` say what the probes may hold; `withFiles` keeps which file holds each entry.
  ExclusionMatch(std::span<const ExclusionFile> files, const SystemLocale& locale, TaskGroup& pool,
                 bool withFiles, const KeyOptions& options);

  bool Empty() const { return sorted_.Records().empty(); }
  // 0 when no file holds `entry`; else 1 + the number of the first file that does (1 when
  // the files were not kept).
  RemovalMark MarkOf(std::string_view entry, CollationKeySet::Probe& probe) const;

 private:
  std::vector<size_t> fileStarts_;
  AddressList all_;
  CollationKeySet sorted_;
  std::vector<std::uint32_t> firstFile_;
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
