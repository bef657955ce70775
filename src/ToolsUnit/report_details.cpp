/*
 * Gathers the paths an operation could not read or write and turns them into one text. The
 * recording methods copy path and reason into one of three lists. Text looks up headings and read
 * reasons in the language table and leaves the lists filled, so they grow until Clear is called.
 */
#include "ToolsUnit/report_details.h"

#include <cstring>

#include "common/system_text.h"

namespace tolvarix {

namespace {

// The system's text for a read's error, in the C library's character set; empty for none.
std::string SystemReason(ReadFailure why) {
  // The buffer strerror returns may be overwritten by a later call, so its text is copied at once.
  return why.error == 0 ? std::string() : std::string(std::strerror(why.error));
}

}  // namespace

std::string_view ReadFailureKey(ReadStatus why) {
  switch (why) {
    case ReadStatus::kMissing:
      return "SkipMissing";
    case ReadStatus::kFolder:
      return "SkipFolder";
    case ReadStatus::kNotRegular:
      return "SkipNotRegular";
    case ReadStatus::kDenied:
      return "SkipDenied";
    case ReadStatus::kTooLarge:
      return "SkipTooLarge";
    // Leaving the switch here gives a status without a key of its own the general one.
    case ReadStatus::kOk:
    case ReadStatus::kUnreadable:
      break;
  }
  return "SkipUnreadable";
}

void ReportDetails::SourceSkipped(std::string_view path, ReadFailure why) {
  skipped_.push_back({std::string(path), why, SystemReason(why)});
}

void ReportDetails::ExclusionFileUnread(std::string_view path, ReadFailure why) {
  exclusion_.push_back({std::string(path), why, SystemReason(why)});
}

void ReportDetails::OutputFailed(std::string_view path, std::string_view reason) {
  // The status only fills the field: Text prints this list with `written` true and never looks at
  // it.
  failed_.push_back({std::string(path), ReadStatus::kOk, std::string(reason)});
}

void ReportDetails::Clear() {
  skipped_.clear();
  exclusion_.clear();
  failed_.clear();
}

std::string ReportDetails::Text(const ITextSource& texts, const CodePage& page) const {
  std::string text;
  auto section = [&](std::string_view heading, const std::vector<Entry>& entries, bool written) {
    if (entries.empty()) return;
    if (!text.empty()) text += "\n";
    text += texts.GetText(heading);
    for (size_t i = 0; i < entries.size() && i < kListed; ++i) {
      const Entry& e = entries[i];
      text += "\n" + e.path + ": ";
      if (!written) {
        text += texts.GetText(ReadFailureKey(e.why.status));
        if (!e.reason.empty()) text += ": ";
      }
      text += SystemTextToPage(e.reason, page);
    }
    // With 103 entries the loop lists 100 and this line counts the other 3.
    if (entries.size() > kListed) {
      text += "\n" + texts.GetText("DetMore1") + std::to_string(entries.size() - kListed) +
              texts.GetText("DetMore2");
    }
    text += "\n";
  };
  section("SkipHead", skipped_, false);
  section("ExclHead", exclusion_, false);
  section("FailHead", failed_, true);
  // Each section ends with a newline and the next adds one more, which leaves a blank line between
  // them; the last newline is dropped here.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace tolvarix
