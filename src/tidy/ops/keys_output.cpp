#include "tidy/ops/keys_output.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/safe_file_writer.h"
#include "common/task_group.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/mail/mailbox_form.h"
#include "tidy/sort/collation_keys.h"

namespace tolvarix {
namespace {

// Entries keyed at once between two writes: bounded memory whatever the list's size.
constexpr size_t kChunk = kYieldInterval * 64;

}  // namespace

void AppendEntryKeyHex(std::string_view entry, const SystemLocale& locale, std::string& out) {
  // The collator's keys of the whole folded text, the same bytes the sort's key set
  // compares by when the two sides are keyed differently; see collation_keys.h.
  thread_local std::string key;
  key.clear();
  AppendCollatorKey(entry, KeyPart::kWhole, locale, key);
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t at = out.size();
  out.resize(at + key.size() * 2);
  char* p = out.data() + at;
  for (char c : key) {
    const auto b = static_cast<unsigned char>(c);
    *p++ = kHex[b >> 4];
    *p++ = kHex[b & 15];
  }
}

OperationResult KeysOutput(const FrameInputs& inputs, const ITextSource& shownTexts,
                           FrameHost& host) {
  auto write = [&host](AddressList& addresses, OperationFrame& frame) {
    const SystemLocale& locale = frame.Context().locale;
    const size_t n = addresses.Count();
    auto entries = addresses.Entries();
    SafeFileWriter writer(frame.Context().temporaries);
    const std::string& path = frame.Inputs().outPath;
    bool ok =
        frame.Inputs().IsStandardOutput(path) ? writer.OpenStandardOutput() : writer.Open(path);
    TaskGroup pool(TaskGroup::ThreadsFor(n));
    std::optional<MailboxForm> form;
    if (frame.Inputs().matchMailbox) form.emplace(locale.Page());
    std::vector<std::string> texts;
    for (size_t start = 0; ok && start < n; start += kChunk) {
      const size_t count = std::min(kChunk, n - start);
      texts.assign((count + kYieldInterval - 1) / kYieldInterval, std::string());
      ForEachBlock(
          pool, count, kYieldInterval, false,
          [&](size_t i) {
            host.Yield({"keying", start + i, n});
          },
          [&](size_t begin, size_t end) {
            std::string& text = texts[begin / kYieldInterval];
            std::string buffer;
            for (size_t i = start + begin; i < start + end; ++i) {
              const std::string_view entry = entries[i].View();
              // By mailbox, the key is the form's; the entry is written as read.
              AppendEntryKeyHex(form ? form->Of(entry, buffer) : entry, locale, text);
              text += '\t';
              text.append(entry);
              text += frame.Inputs().lineEnd;
            }
          });
      for (const std::string& text : texts) ok = ok && writer.Write(text);
    }
    if (!(ok && writer.Commit())) frame.RecordFailure(path, writer.Error());
  };
  return RunOperation(inputs, shownTexts, host, write);
}

}  // namespace tolvarix
