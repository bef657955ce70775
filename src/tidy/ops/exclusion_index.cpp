/*
 * Tells for each streamed entry which exclusion list holds it, as a number: 0 for none, 1 up to
 * the number of address files for those files, and higher for the suppression rules. Read loads
 * the lists, Build sorts all address files into one keyed set, and Prepare adds a second set when
 * a chunk needs it. Mark then searches the sets, and Why turns a number back into a reason and
 * detail. The calls must come in that order; Mark keeps its probes and buffer local, so that
 * workers can share one index.
 */
#include "tidy/ops/exclusion_index.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "common/byte_scan.h"
#include "common/file_reading.h"
#include "common/platform/files.h"
#include "tidy/frame/removed_file.h"
#include "tidy/list/address_file.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {
namespace {

// The position of a sorted exclusion record equal to `probe`, or -1.
std::ptrdiff_t FindEqualRecord(const CollationKeySet& sorted, const CollationKeySet::Probe& probe) {
  const SortRecordArray& records = sorted.Records();
  // A binary search for the first record not below the probe. Compare takes the probe first here,
  // so "record before probe" reads as a result above 0. The record found may be merely the next
  // greater one, or the end, hence the check after it.
  auto at = std::lower_bound(records.begin(), records.end(), probe,
                             [&](const SortRecord& r, const CollationKeySet::Probe& p) {
                               return sorted.Compare(p, r) > 0;
                             });
  if (at == records.end() || sorted.Compare(probe, *at) != 0) return -1;
  return at - records.begin();
}

// For each sorted record, the first file (by number) that holds an entry equal to it.
std::vector<std::uint32_t> FirstFileOfRecords(const CollationKeySet& sorted,
                                              std::span<const size_t> fileStarts) {
  const SortRecordArray& records = sorted.Records();
  std::vector<std::uint32_t> first(records.size());
  // The last file that starts at or before the index. With starts 0, 3, 3, 7, index 3 gives
  // position 3 less 1, file 2: file 1 is empty and is rightly passed over.
  auto fileOf = [&](std::uint32_t index) {
    return static_cast<std::uint32_t>(
        std::upper_bound(fileStarts.begin(), fileStarts.end(), index) - fileStarts.begin() - 1);
  };
  // Equal records stand side by side after sorting. The lowest file number of a run is given to
  // all its records, so the answer doesn't depend on their order within it: files 2, 0, 1 become
  // 0, 0, 0.
  for (size_t run = 0; run < records.size();) {
    size_t end = run + 1;
    std::uint32_t lowest = fileOf(records[run].index);
    while (end < records.size() && sorted.Compare(records[run], records[end]) == 0) {
      lowest = std::min(lowest, fileOf(records[end].index));
      ++end;
    }
    std::fill(first.begin() + static_cast<std::ptrdiff_t>(run),
              first.begin() + static_cast<std::ptrdiff_t>(end), lowest);
    run = end;
  }
  return first;
}

AddressList Joined(std::span<const ExclusionFile> files, std::vector<size_t>& starts) {
  AddressList all;
  for (const ExclusionFile& file : files) {
    // The start is noted before the file's entries are appended: files of 3, 0 and 4 entries give
    // starts 0, 3, 3.
    starts.push_back(all.Count());
    all.AppendFrom(file.entries, 0, file.entries.Count());
  }
  return all;
}

// A named pipe given as an exclusion file is waited on until a program opens it for
// writing, as grep -f does: read the way sources are, it would exclude nothing whenever
// its writer came late. False when `path` is no pipe to wait on; `status` is the read's.
bool ReadExclusionPipe(const OperationFrame& frame, const std::string& path, AddressList& list,
                       ReadStatus& status) {
  platform::FileStatus st;
  if (!frame.Inputs().readRules.pipes || !platform::StatusOf(path, st) || !st.IsPipe()) {
    return false;
  }
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    // errno is read straight after the failed open, before another call can change it. The result
    // is still true, as the path was a pipe and must not be tried again the ordinary way.
    status = errno == EACCES ? ReadStatus::kDenied : ReadStatus::kUnreadable;
    return true;
  }
  ByteBuffer bytes;
  status = ReadWholeDescriptor(fd, bytes);
  platform::CloseDescriptor(fd);
  // A read that failed part way leaves the list untouched, so a broken pipe doesn't exclude by
  // half a list.
  if (status == ReadStatus::kOk) {
    LoadAddressText(list, std::move(bytes), frame.Context().locale.Page().IsUtf8());
  }
  return true;
}

bool ReadExclusion(OperationFrame& frame, const std::string& path, AddressList& list) {
  ReadStatus status = ReadStatus::kOk;
  // Only a path that was not handled as a pipe goes to the frame's reader; for a failed pipe the
  // reporting and the choice to stop are made here.
  if (!ReadExclusionPipe(frame, path, list, status)) return frame.ReadExclusionFile(path, list);
  if (status == ReadStatus::kOk) return true;
  frame.Host().ExclusionFileUnread(path, status);
  if (!frame.Inputs().stopOnUnreadable) return true;
  frame.Result().outcome = Outcome::kReadFailed;
  return false;
}

}  // namespace

// One sorted set over every file; the files' starts tell which file an entry came from.
ExclusionMatch::ExclusionMatch(std::span<const ExclusionFile> files, const SystemLocale& locale,
                               TaskGroup& pool, bool withFiles, const KeyOptions& options)
    : all_(Joined(files, fileStarts_)),
      sorted_(all_.Entries(), KeyPart::kWhole, locale, pool, {}, options) {
  // Joined has filled fileStarts_ while all_ was being initialised. This relies on the order of
  // declaration: fileStarts_, then all_, then sorted_, which keys the entries of all_.
  SortRecords(sorted_, pool);
  if (withFiles) firstFile_ = FirstFileOfRecords(sorted_, fileStarts_);
}

RemovalMark ExclusionMatch::MarkOf(std::string_view entry, CollationKeySet::Probe& probe) const {
  if (Empty()) return 0;
  sorted_.FillProbe(entry, probe);
  const std::ptrdiff_t at = FindEqualRecord(sorted_, probe);
  if (at < 0) return 0;
  // File 0 becomes 1, since 0 already means "not held". There is at least one record here, so an
  // empty firstFile_ can only mean that the files were not kept.
  return firstFile_.empty() ? 1 : firstFile_[static_cast<size_t>(at)] + 1;
}

ExclusionIndex::ExclusionIndex(const OperationFrame& frame)
    : locale_(frame.Context().locale),
      byMailbox_(frame.Inputs().matchMailbox),
      suppress_(locale_.Page()) {}

bool ExclusionIndex::Read(OperationFrame& frame, const ExclusionRules& rules) {
  files_.resize(rules.addressFiles.size());
  for (size_t f = 0; f < files_.size(); ++f) {
    files_[f].path = rules.addressFiles[f];
    if (!ReadExclusion(frame, files_[f].path, files_[f].entries)) return false;
    count_ += files_[f].entries.Count();
  }
  if (!suppress_.Load(frame, rules)) return false;
  count_ += suppress_.Count();
  return true;
}

void ExclusionIndex::Build(bool withFiles) {
  withFiles_ = withFiles;
  pool_ = std::make_unique<TaskGroup>(TaskGroup::ThreadsFor(count_));
  // The entries are replaced by their mailbox forms before a set is made from them, and Mark
  // converts its probes likewise, so form is compared with form. Prepare may build its set from
  // the same files_ much later, and needs the forms still in place then.
  if (byMailbox_) {
    form_.emplace(locale_.Page());
    for (ExclusionFile& file : files_) {
      forms_.push_back(
          std::make_unique<MailboxFormsInPlace>(file.entries.Entries(), *form_, *pool_));
    }
  }
  // The probes are many and unseen: the ASCII tables pay for themselves whatever the
  // number of exclusions.
  KeyOptions plainProbes;
  plainProbes.asciiTablesFrom = 0;
  plain_.emplace(files_, locale_, *pool_, withFiles_, plainProbes);
}

void ExclusionIndex::Prepare(std::span<const SourcePart> parts) {
  // Without address entries there is nothing to key again; the suppression rules don't use these
  // sets. Once built, the second set serves all later chunks.
  if (plain_->Empty() || any_) return;
  // The flag only lets the tasks stop early and guards no other data, so relaxed loads are enough:
  // a task that sees it late merely looks at a few more entries.
  std::atomic<bool> other{false};
  pool_->ForEach(parts.size(), [&](size_t s) {
    for (const AddressList::Entry& entry : parts[s].entries) {
      if (other.load(std::memory_order_relaxed)) return;
      // By mailbox, an ASCII entry's form may be another text (an A-label).
      if (form_ ? !IsOwnMailboxForm(entry.View()) : !IsAscii(entry.View())) other = true;
    }
  });
  if (!other) return;
  KeyOptions anyProbes;
  anyProbes.asciiTablesFrom = 0;
  anyProbes.otherProbes = true;
  // Made from the same files_ in the same order, so its marks mean the same as those of plain_.
  any_.emplace(files_, locale_, *pool_, withFiles_, anyProbes);
}

void ExclusionIndex::Mark(std::span<const AddressList::Entry> entries, RemovalMark* marked) const {
  const auto marksOfFiles = static_cast<RemovalMark>(files_.size());
  CollationKeySet::Probe probe;
  std::string buffer;
  std::optional<SuppressionRules::Probe> rule;
  if (!suppress_.Empty()) rule.emplace();
  for (size_t i = 0; i < entries.size(); ++i) {
    // The form may lie in the buffer, so it is used up before the next turn writes there.
    const std::string_view entry = form_ ? form_->Of(entries[i].View(), buffer) : entries[i].View();
    marked[i] = (any_ && !IsAscii(entry) ? *any_ : *plain_).MarkOf(entry, probe);
    // An address file wins over the suppression rules, which are asked only about entries it
    // leaves.
    if (marked[i] != 0 || !rule) continue;
    const RemovalMark m = suppress_.MarkOf(entry, *rule);
    // With 3 address files, rule mark 2 becomes 5, and Why takes the 3 off again. A rule mark of 0
    // must stay 0: shifted, it would name the third file.
    if (m != 0) marked[i] = marksOfFiles + m;
  }
}

std::pair<std::string_view, std::string_view> ExclusionIndex::Why(RemovalMark mark) const {
  const auto marksOfFiles = static_cast<RemovalMark>(files_.size());
  if (mark > marksOfFiles) return suppress_.Why(mark - marksOfFiles);
  // The mark must not be 0. It names the right file only after Build(true); otherwise every
  // address match is marked 1. The view returned points into files_ and lasts no longer than the
  // index.
  return {kRemovedExcluded, files_[mark - 1].path};
}

}  // namespace tolvarix
