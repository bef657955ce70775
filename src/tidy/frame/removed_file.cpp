#include "tidy/frame/removed_file.h"

namespace tolvarix {
namespace {

constexpr size_t kFlushAt = size_t{1} << 20;

}  // namespace

void AppendRemovedLine(std::string& out, std::string_view entry, std::string_view reason,
                       std::string_view detail, const CodePage& page) {
  out.append(entry);
  out += '\t';
  out.append(reason);
  out += '\t';
  // The detail (a kept entry, a keyword, a path) may hold a tab or a line break; escaped,
  // the reason stays the last but one column and the line stays one line. The trail byte
  // of a double-byte character may be 0x5C; it is part of the character, not a backslash.
  size_t start = 0;
  for (size_t i = 0; i < detail.size(); ++i) {
    const char c = detail[i];
    if (page.IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < detail.size()) {
      ++i;
      continue;
    }
    const char* escape = c == '\t'   ? "\\t"
                         : c == '\r' ? "\\r"
                         : c == '\n' ? "\\n"
                         : c == '\\' ? "\\\\"
                                     : nullptr;
    if (!escape) continue;
    out.append(detail.substr(start, i - start));
    out.append(escape);
    start = i + 1;
  }
  out.append(detail.substr(start));
}

RemovedFile::RemovedFile(OperationFrame& frame)
    : frame_(frame), writer_(frame.Context().temporaries) {
  const std::string& path = frame.Inputs().removedPath;
  if (path.empty()) return;
  active_ = true;
  failed_ =
      !(frame.Inputs().IsStandardOutput(path) ? writer_.OpenStandardOutput() : writer_.Open(path));
}

void RemovedFile::Removed(std::string_view entry, std::string_view reason,
                          std::string_view detail) {
  if (failed_) return;
  AppendRemovedLine(buffer_, entry, reason, detail, frame_.Context().locale.Page());
  buffer_ += frame_.Inputs().lineEnd;
  if (buffer_.size() >= kFlushAt) Flush();
}

void RemovedFile::RemovedLines(std::string_view lines) {
  if (failed_) return;
  buffer_.append(lines);
  if (buffer_.size() >= kFlushAt) Flush();
}

void RemovedFile::Flush() {
  if (!failed_ && !buffer_.empty() && !writer_.Write(buffer_)) failed_ = true;
  written_ += buffer_.size();
  buffer_.clear();
}

void RemovedFile::BeginSource() { sourceStart_ = written_ + buffer_.size(); }

bool RemovedFile::DropSource() {
  // A failed file is never committed, so what it holds does not matter.
  if (!active_ || failed_) return true;
  if (sourceStart_ >= written_) {
    buffer_.resize(sourceStart_ - written_);
    return true;
  }
  buffer_.clear();
  if (!writer_.Truncate(sourceStart_)) return false;
  written_ = sourceStart_;
  return true;
}

bool RemovedFile::Prepare() {
  if (!active_ || finished_) return true;
  Flush();
  if (!failed_ && writer_.Sync()) return true;
  failed_ = true;
  finished_ = true;
  frame_.RecordFailure(frame_.Inputs().removedPath, writer_.Error());
  const std::string& output = frame_.Inputs().outPath;
  if (!frame_.Inputs().IsStandardOutput(output)) {
    frame_.RecordFailure(output, "not replaced, as the removed file could not be written");
  }
  return false;
}

void RemovedFile::Finish(bool outputWritten) {
  if (!active_ || finished_) return;
  finished_ = true;
  // Without a commit the writer removes its temporary file and the old file stays.
  if (!outputWritten) return;
  Flush();
  if (!failed_ && writer_.Commit()) return;
  frame_.RecordFailure(frame_.Inputs().removedPath, writer_.Error());
}

}  // namespace tolvarix
