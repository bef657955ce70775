#pragma once
// The removed file: one line per dropped entry, "ENTRY<tab>REASON<tab>DETAIL" and CR LF,
// written with the safe write like every output. The entry's bytes come first and
// exactly; in the detail tab, CR, LF and backslash are written "\t", "\r", "\n" and
// "\\", so the reason and the detail are always the last two columns.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/safe_file_writer.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/removed_sink.h"

namespace tolvarix {

class RemovedFile final : public RemovedSink {
 public:
  // Opens the inputs' removed path, when they name one.
  explicit RemovedFile(OperationFrame& frame);
  RemovedFile(const RemovedFile&) = delete;
  RemovedFile& operator=(const RemovedFile&) = delete;

  // Null when no removed file was asked for.
  RemovedSink* Sink() { return active_ ? this : nullptr; }
  void Removed(std::string_view entry, std::string_view reason, std::string_view detail) override;
  // Lines made already, each as Removed makes it (AppendRemovedLine, then the line end),
  // for an operation that makes them on its worker threads.
  void RemovedLines(std::string_view lines);

  // Writes every line and puts them on disk, before the output is written or committed:
  // the two files are replaced together or not at all. False when the removed file cannot
  // be written; the failure is then recorded for it and for an output file, which must not
  // be replaced.
  bool Prepare();
  // A source begins; one that fails part way is then dropped with the lines told of it
  // since. False when they cannot be taken back (standard output).
  void BeginSource();
  bool DropSource();
  // Replaces the old removed file once the output is written; after a failed output the
  // old one stays too, so the two files never tell of different runs. A failure is
  // recorded in the frame like a failed output.
  void Finish(bool outputWritten);

 private:
  void Flush();

  OperationFrame& frame_;
  bool active_ = false;
  bool failed_ = false;
  bool finished_ = false;
  SafeFileWriter writer_;
  std::string buffer_;
  std::uint64_t written_ = 0;      // bytes given to the writer
  std::uint64_t sourceStart_ = 0;  // where the lines of the current source begin
};

// The line the removed file holds for one entry, without its line end; `page` tells the
// trail bytes of double-byte characters from backslashes.
void AppendRemovedLine(std::string& out, std::string_view entry, std::string_view reason,
                       std::string_view detail, const CodePage& page);

}  // namespace tolvarix
