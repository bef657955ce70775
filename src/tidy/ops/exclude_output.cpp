#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/list/address_file.h"
#include "tidy/mail/mailbox_forms_in_place.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/remove_excluded.h"
#include "tidy/ops/suppression_rules.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {
namespace {

// A named pipe given as an exclusion file is waited on until a program opens it for
// writing, as grep -f does: read the way sources are, it would exclude nothing whenever
// its writer came late. False when `path` is no pipe to wait on; `status` is the read's.
bool ReadExclusionPipe(const OperationFrame& frame, const std::string& path, AddressList& list,
                       ReadStatus& status) {
  struct stat st {};
  if (!frame.Inputs().readRules.pipes || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    status = errno == EACCES ? ReadStatus::kDenied : ReadStatus::kUnreadable;
    return true;
  }
  ByteBuffer bytes;
  status = ReadWholeDescriptor(fd, bytes);
  ::close(fd);
  if (status == ReadStatus::kOk) {
    LoadAddressText(list, std::move(bytes), frame.Context().locale.Page().IsUtf8());
  }
  return true;
}

bool ReadExclusion(OperationFrame& frame, const std::string& path, AddressList& list) {
  ReadStatus status = ReadStatus::kOk;
  if (!ReadExclusionPipe(frame, path, list, status)) return frame.ReadExclusionFile(path, list);
  if (status == ReadStatus::kOk) return true;
  frame.Host().ExclusionFileUnread(path, status);
  if (!frame.Inputs().stopOnUnreadable) return true;
  frame.Result().outcome = Outcome::kReadFailed;
  return false;
}

bool IsAsciiText(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host) {
  const std::string file(exceptFile);
  return ExcludeOutput(inputs, std::span<const std::string>(&file, 1), texts, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, std::span<const std::string> exceptFiles,
                              const ITextSource& texts, FrameHost& host) {
  ExclusionRules rules;
  rules.addressFiles.assign(exceptFiles.begin(), exceptFiles.end());
  return ExcludeOutput(inputs, rules, texts, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, const ExclusionRules& rules,
                              const ITextSource& texts, FrameHost& host) {
  const std::span<const std::string> exceptFiles = rules.addressFiles;
  std::vector<std::string> allFiles = rules.addressFiles;
  allFiles.insert(allFiles.end(), rules.hashedFiles.begin(), rules.hashedFiles.end());
  allFiles.insert(allFiles.end(), rules.domainFiles.begin(), rules.domainFiles.end());
  OperationHooks hooks;
  hooks.preCheck = [&](OperationFrame& frame) {
    const bool blank = allFiles.empty() || std::any_of(allFiles.begin(), allFiles.end(),
                                                       [](const auto& f) { return IsBlank(f); });
    if (!blank) return true;
    host.ShowFailure(texts.GetText("OtAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return false;
  };
  hooks.exclusionFiles = allFiles;
  hooks.stream = [&](OperationFrame& frame) {
    // Only the exclusion lists are held whole; they are read first, as the sources
    // stream through them. An exclusion file that cannot be read excludes nothing, as the
    // report's count of 0 then shows; or it ends the run before anything is written.
    std::vector<ExclusionFile> files(exceptFiles.size());
    size_t exclusions = 0;
    for (size_t f = 0; f < files.size(); ++f) {
      files[f].path = exceptFiles[f];
      if (!ReadExclusion(frame, files[f].path, files[f].entries)) return;
      exclusions += files[f].entries.Count();
    }
    // Hashed lists and domain rules: a bad line refuses the run before anything is written.
    SuppressionRules suppress(frame.Context().locale.Page());
    if (!suppress.Load(frame, rules)) return;
    exclusions += suppress.Count();
    const auto marksOfFiles = static_cast<RemovalMark>(files.size());
    frame.Result().exclusionCount = exclusions;
    RemovedFile removed(frame);
    RemovedSink* sink = removed.Sink();
    TaskGroup pool(TaskGroup::ThreadsFor(exclusions));
    // By mailbox, the exclusion lists stand as their forms and each probe is its form.
    std::optional<MailboxForm> form;
    std::vector<std::unique_ptr<MailboxFormsInPlace>> forms;
    if (frame.Inputs().matchMailbox) {
      form.emplace(frame.Context().locale.Page());
      for (ExclusionFile& file : files) {
        forms.push_back(std::make_unique<MailboxFormsInPlace>(file.entries.Entries(), *form, pool));
      }
    }
    // The probes stream in unseen: plain ones are matched in a set keyed for them, and a
    // set keyed for any text is built once the first other one comes.
    KeyOptions plainProbes;
    // The probes are many and unseen: the ASCII tables pay for themselves whatever the
    // number of exclusions.
    plainProbes.asciiTablesFrom = 0;
    KeyOptions anyProbes = plainProbes;
    anyProbes.otherProbes = true;
    const ExclusionMatch plain(files, frame.Context().locale, pool, sink != nullptr, plainProbes);
    std::optional<ExclusionMatch> any;
    StreamPlan plan;
    plan.lineEnd = frame.Inputs().lineEnd;
    if (!plain.Empty() || !suppress.Empty()) {
      plan.kind = StreamKind::kFilter;
      plan.prepare = [&](std::span<const SourcePart> parts) {
        if (plain.Empty()) return;
        if (any) return;
        std::atomic<bool> other{false};
        pool.ForEach(parts.size(), [&](size_t s) {
          for (const AddressList::Entry& entry : parts[s].entries) {
            if (other.load(std::memory_order_relaxed)) return;
            // By mailbox, an ASCII entry's form may be another text (an A-label).
            if (form ? !IsOwnMailboxForm(entry.View()) : !IsAsciiText(entry.View())) {
              other = true;
            }
          }
        });
        if (other) any.emplace(files, frame.Context().locale, pool, sink != nullptr, anyProbes);
      };
      plan.mark = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked) {
        CollationKeySet::Probe probe;
        std::string buffer;
        std::optional<SuppressionRules::Probe> rule;
        if (!suppress.Empty()) rule.emplace();
        for (size_t i = 0; i < entries.size(); ++i) {
          const std::string_view entry =
              form ? form->Of(entries[i].View(), buffer) : entries[i].View();
          marked[i] = (any && !IsAsciiText(entry) ? *any : plain).MarkOf(entry, probe);
          if (marked[i] != 0 || !rule) continue;
          const RemovalMark m = suppress.MarkOf(entry, *rule);
          if (m != 0) marked[i] = marksOfFiles + m;
        }
      };
    }
    if (sink) {
      plan.dropped = [&](std::string_view entry, RemovalMark mark) {
        if (mark > marksOfFiles) {
          const auto [reason, detail] = suppress.Why(mark - marksOfFiles);
          return sink->Removed(entry, reason, detail);
        }
        sink->Removed(entry, kRemovedExcluded, files[mark - 1].path);
      };
      plan.removed = &removed;
    }
    const bool written = StreamToOutput(frame, plan, [&](const StreamCounts& counts) {
      YieldOverPositions(host, "excluding", counts.input, false);
      removed.Prepare();
    });
    removed.Finish(written);
  };
  hooks.report = ReportForm::kExclusion;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
