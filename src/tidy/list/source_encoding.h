#pragma once
// Sources written in another character set than the run's code page (a UTF-16 export, a
// GBK file under a UTF-8 locale): each is converted by the platform's converters, before
// anything reads it, into a private temporary file that the operation then reads in its
// place.

#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "common/file_reading.h"
#include "common/platform/code_page_conversion.h"
#include "common/temporary_files.h"

namespace tolvarix {

class ConvertedSources {
 public:
  // From `encoding` (IsKnownEncoding) into `page`. The copies are listed with
  // `temporaries`, so that a signal removes them too, and removed when this ends.
  ConvertedSources(std::string_view encoding, const CodePage& page, TemporaryFiles& temporaries);
  ~ConvertedSources();
  ConvertedSources(const ConvertedSources&) = delete;
  ConvertedSources& operator=(const ConvertedSources&) = delete;

  // The path to read in place of `source`: its converted copy, or `source` itself when it
  // cannot be opened, so that the operation names it as it always does. A character the
  // page lacks becomes its substitute. Throws std::runtime_error, with the system's reason,
  // when the source fails part way or the copy cannot be written.
  std::string Convert(const std::string& source, const ReadRules& rules);
  // Every source that is not blank, in place.
  void ConvertAll(std::vector<std::string>& sources, const ReadRules& rules);

 private:
  std::string from_;
  std::string to_;
  TemporaryFiles& temporaries_;
  std::vector<std::string> made_;
};

}  // namespace tolvarix
