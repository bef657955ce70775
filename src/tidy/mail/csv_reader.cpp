/*
 * Splits CSV text into records, keeping its place in the quoting between calls. Values sit end to
 * end in one string, and a list of end offsets marks where each field stops. A record stays open
 * while a quote is unclosed, so the caller feeds lines until Feed returns true and calls Finish
 * after the last.
 */
#include "tidy/mail/csv_reader.h"

namespace tolvarix {

void CsvReader::Restart() {
  first_ = true;
  open_ = false;
  quoted_ = false;
}

void CsvReader::Begin() {
  values_.clear();
  ends_.clear();
  text_.clear();
  lines_ = 0;
  unclosed_ = false;
  open_ = true;
}

std::string_view CsvReader::Field(size_t k) const {
  // `k` must be below FieldCount(). With values_ "abc" and ends_ {1, 3}, field 1 is "bc".
  const size_t from = k == 0 ? 0 : ends_[k - 1];
  return std::string_view(values_).substr(from, ends_[k] - from);
}

bool CsvReader::Feed(std::string_view line) {
  if (first_) {
    first_ = false;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  if (!open_) {
    Begin();
  } else {
    // A line break inside quotes is part of the value.
    values_ += '\n';
    text_ += "\\n";
  }
  ++lines_;
  text_.append(line);
  // At a field's first byte a quote opens it; `fresh` says we are there.
  bool fresh = !quoted_;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted_) {
      if (c != '"') {
        values_ += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        values_ += '"';
        ++i;
      } else {
        quoted_ = false;
      }
      continue;
    }
    if (c == delimiter_) {
      ends_.push_back(values_.size());
      fresh = true;
      continue;
    }
    if (c == '"' && fresh) {
      quoted_ = true;
      fresh = false;
      continue;
    }
    values_ += c;
    fresh = false;
  }
  if (quoted_) return false;
  // No delimiter follows the last field, so an empty line still gives one empty field.
  ends_.push_back(values_.size());
  open_ = false;
  return true;
}

bool CsvReader::Finish() {
  if (!open_) return false;
  ends_.push_back(values_.size());
  open_ = false;
  quoted_ = false;
  unclosed_ = true;
  return true;
}

}  // namespace tolvarix
