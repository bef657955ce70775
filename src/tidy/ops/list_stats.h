#pragma once
// What a list holds, for a look before and after tidying: counts of blank and odd
// entries, of entries that differ only in letter case, of distinct entries under the
// comparison, and the domains with their counts.

#include <cstddef>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "common/system_locale.h"
#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

struct DomainCount {
  std::string domain;  // the bytes after the first "@", a to z raised
  size_t count = 0;
  bool operator==(const DomainCount&) const = default;
};

struct ListStats {
  size_t entries = 0;
  size_t blank = 0;        // nothing but bytes 0x00 to 0x20
  size_t withoutAt = 0;    // no "@"
  size_t severalAt = 0;    // more than one "@"
  size_t caseGroups = 0;   // classes of equal entries spelt in more than one way
  size_t caseEntries = 0;  // the entries of those classes
  size_t distinct = 0;     // classes of equal entries: what dedupe keeps
  // Entries with an "@" by domain, most first, equal counts in byte order of the domain.
  std::vector<DomainCount> domains;
};

// Counts `list`. Equal under the comparison is equal folded code points, so the classes are
// found by hashing, without a sort. Yields before positions 0, 2000, 4000 ...
ListStats ComputeListStats(const AddressList& list, const SystemLocale& locale, FrameHost& host);

// Gathers the sources like every operation (the output path is not used) and counts them
// into `stats`. Refused when the source list is blank; kReadFailed as the frame decides.
OperationResult ListStatsOf(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                            ListStats& stats);

// The widest domain the text report shows, in bytes.
inline constexpr size_t kStatsNameWidth = 60;

// The report for a terminal: the counts, then the first `top` domains with a bar each and
// the rest summed. Control bytes of domains are shown as \xNN.
// A domain wider than kStatsNameWidth bytes is cut after its last whole character (of
// `page`) that fits and ends in "...".
std::string StatsText(const ListStats& stats, const CodePage& page, size_t top = 20);
// The same with its labels from `texts` (the keys Stat...), English where it has none.
std::string StatsText(const ListStats& stats, const CodePage& page, const ITextSource& texts,
                      size_t top = 20);
// Every domain as "domain,count" lines under a header, for a spreadsheet; no cell of it
// is taken for a formula, whichever separator the spreadsheet splits at.
std::string StatsCsv(const ListStats& stats);
// The whole report, every domain included, as JSON (domains as UTF-8 from `page`).
std::string StatsJson(const ListStats& stats, const CodePage& page);

}  // namespace tolvarix
