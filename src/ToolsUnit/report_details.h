#pragma once
// What an operation's report box shows behind its details button: the sources it
// skipped, an exclusion file it could not read, and the outputs it could not write,
// each with its reason. The report's own text stays as it is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "common/file_reading.h"
#include "common/text_source.h"

namespace tolvarix {

class ReportDetails {
 public:
  // Entries listed per kind; the rest are counted.
  static constexpr size_t kListed = 100;

  void SourceSkipped(std::string_view path, ReadFailure why);
  void ExclusionFileUnread(std::string_view path, ReadFailure why);
  // `reason` in the C library's character set.
  void OutputFailed(std::string_view path, std::string_view reason);

  bool Empty() const { return skipped_.empty() && exclusion_.empty() && failed_.empty(); }
  void Clear();

  // The details in the window's texts: a heading per kind, then "path: reason" lines.
  std::string Text(const ITextSource& texts, const CodePage& page) const;

 private:
  struct Entry {
    std::string path;
    ReadFailure why = ReadStatus::kOk;  // for the read failures
    std::string reason;                 // for the write failures, and a read's system reason
  };
  std::vector<Entry> skipped_;
  std::vector<Entry> exclusion_;
  std::vector<Entry> failed_;
};

// The language key of a read failure's reason ("SkipMissing", "SkipFolder", ...).
std::string_view ReadFailureKey(ReadStatus why);

}  // namespace tolvarix
