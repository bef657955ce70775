#pragma once
// The exclusion lists of one run held whole while the sources stream through them: the
// address files as one sorted set, the hashed lists and the domain rules. The index
// chooses its own keying; the operation only asks it entry by entry.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/system_locale.h"
#include "common/task_group.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/address_list.h"
#include "tidy/mail/mailbox_form.h"
#include "tidy/mail/mailbox_forms_in_place.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/ops/suppression_rules.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/remove_marked.h"
#include "tidy/stream/stream_sources.h"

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

class ExclusionIndex {
 public:
  explicit ExclusionIndex(const OperationFrame& frame);

  // Reads every file of `rules` through the frame. An address file that cannot be read
  // excludes nothing, or ends the run (false, the frame says so); a hashed or domain file
  // with a bad line throws InputRefused.
  bool Read(OperationFrame& frame, const ExclusionRules& rules);
  // The entries, digests and rules read.
  size_t Count() const { return count_; }

  // Keys what was read; `withFiles` keeps which address file holds each entry, for Why.
  void Build(bool withFiles);
  bool Empty() const { return plain_->Empty() && suppress_.Empty(); }

  // On the reading thread, before `parts` are marked: the first probe that is not plain
  // ASCII brings a second set keyed for any text.
  void Prepare(std::span<const SourcePart> parts);
  // On a worker: 0 for each entry no list holds, else a mark for Why.
  void Mark(std::span<const AddressList::Entry> entries, RemovalMark* marked) const;
  // The removed file's reason and detail for a mark.
  std::pair<std::string_view, std::string_view> Why(RemovalMark mark) const;

 private:
  const SystemLocale& locale_;
  bool byMailbox_;
  std::vector<ExclusionFile> files_;
  SuppressionRules suppress_;
  size_t count_ = 0;
  bool withFiles_ = false;
  std::unique_ptr<TaskGroup> pool_;
  // By mailbox, the address files stand as their forms and each probe is its form.
  std::optional<MailboxForm> form_;
  std::vector<std::unique_ptr<MailboxFormsInPlace>> forms_;
  // Probes that are plain ASCII are matched in a set keyed for them alone; `any_` is keyed
  // for any text, built once the first other probe comes.
  std::optional<ExclusionMatch> plain_;
  std::optional<ExclusionMatch> any_;
};

}  // namespace tolvarix
