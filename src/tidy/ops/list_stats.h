#pragma once
// What a list holds, for a look before and after tidying: counts of blank and odd
// entries, of entries that differ only in letter case, of distinct entries under the
// comparison, and the domains with their counts.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "common/system_locale.h"
#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"
#include "tidy/mail/address_check.h"

namespace tolvarix {

struct DomainCount {
  // The domain in lower case: the bytes after the first "@" outside a leading quoted
  // local part; by mailbox, the mapped domain of the mailbox form (its U-label).
  std::string domain;
  size_t count = 0;
  std::string aLabel;  // by mailbox, the domain's A-label when it differs; else empty
  bool operator==(const DomainCount&) const = default;
};

struct ListStats {
  size_t entries = 0;
  size_t blank = 0;        // nothing but bytes 0x00 to 0x20
  size_t withoutAt = 0;    // no "@"
  size_t severalAt = 0;    // more than one "@" outside a leading quoted local part
  size_t caseGroups = 0;   // classes of equal entries spelt in more than one way
  size_t caseEntries = 0;  // the entries of those classes
  size_t distinct = 0;     // classes of equal entries: what dedupe keeps
  // The verdicts `check` gives the entries as read, by reason: it keeps the valid ones and
  // the address literals and refuses the rest.
  std::array<size_t, kCheckReasons> byReason{};
  // Entries with an "@" by domain, most first, equal counts in byte order of the domain.
  std::vector<DomainCount> domains;
  bool byMailbox = false;  // counted by mailbox form, with the A-labels

  size_t Kept() const;     // valid, and address literals
  size_t Refused() const;  // every other reason
};

// Counts `list`. Equal under the comparison is equal folded code points, so the classes
// (of entries, and of domains as grouping by domain has them) are found by hashing,
// without a sort. By mailbox the entries stand as their mailbox forms while they are
// counted; each entry is judged as read, as `check` judges it. Yields before positions 0,
// 2000, 4000 ...
ListStats ComputeListStats(AddressList& list, const SystemLocale& locale, FrameHost& host,
                           bool byMailbox = false);

// Gathers the sources through the operation frame like every operation (the output path is
// not used, and there is no report line) and counts them into `stats`, by mailbox when the
// inputs say so. Refused when the source list is blank; kReadFailed as the frame decides.
OperationResult ListStatsOf(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                            ListStats& stats);

// The widest domain the text report shows, in terminal columns.
inline constexpr size_t kStatsNameWidth = 60;

// The columns `text` (of `page`) takes on a terminal: two for East Asian wide and
// fullwidth characters, none for marks and format characters, one for the rest (a byte
// that is not valid in the page among them).
size_t DisplayWidth(std::string_view text, const CodePage& page);

// The report for a terminal: the counts, those `check` keeps and refuses with a row for
// each reason met, then the first `top` domains with a bar each and
// the rest summed; a domain's A-label follows it in brackets. Control bytes of domains
// are shown as \xNN. The columns are padded by display width. A domain wider than
// kStatsNameWidth columns is cut after its last whole character (of `page`) that fits and
// ends in "...".
std::string StatsText(const ListStats& stats, const CodePage& page, size_t top = 20);
// The same with its labels from `texts` (the keys Stat...), English where it has none.
std::string StatsText(const ListStats& stats, const CodePage& page, const ITextSource& texts,
                      size_t top = 20);
// Every domain as "domain,count" lines under a header (by mailbox "domain,count,a-label"),
// for a spreadsheet; no cell of it is taken for a formula, whichever separator the
// spreadsheet splits at. After a blank line, every reason of `check` as "reason,count"
// lines under their header.
std::string StatsCsv(const ListStats& stats);
// The whole report, every domain included, as JSON (domains as UTF-8 from `page`). A byte
// that is not valid in `page` is written as the lone surrogate "\uDCxx" (xx the byte), as
// Python's "surrogateescape" reads it, so no two domains are spelt alike.
std::string StatsJson(const ListStats& stats, const CodePage& page);

}  // namespace tolvarix
