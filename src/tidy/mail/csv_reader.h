#pragma once
// CsvReader: the records of a CSV text (RFC 4180), fed a line at a time as the address
// file's reader cuts them. A quoted field may hold the delimiter, doubled quotes and line
// breaks, so one record may take several lines. Lenient where exports are: a quote inside
// an unquoted field, or text after a closing quote, is kept as written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarix {

class CsvReader {
 public:
  explicit CsvReader(char delimiter = ',') : delimiter_(delimiter) {}

  // Takes the next line, without its line end. True when it completes a record; the
  // record's fields and text are then valid until the next call.
  bool Feed(std::string_view line);
  // At the end of the text: true when a record was left open (its quote never closed),
  // which is now complete.
  bool Finish();
  // For the next text: its first line may begin with a byte order mark again.
  void Restart();

  size_t FieldCount() const { return ends_.size(); }
  std::string_view Field(size_t k) const;
  // The record as read: its lines, joined by the two characters "\n" when there are
  // several, so that it stays one line.
  std::string_view Text() const { return text_; }
  size_t Lines() const { return lines_; }
  // The record ended inside a quote (Finish).
  bool Unclosed() const { return unclosed_; }

 private:
  void Begin();

  char delimiter_;
  bool first_ = true;    // the text's first line is next
  bool open_ = false;    // a record is under way
  bool quoted_ = false;  // inside quotes
  bool unclosed_ = false;
  size_t lines_ = 0;
  std::string values_;        // the fields' values one after the other
  std::vector<size_t> ends_;  // where each field's value ends in values_
  std::string text_;
};

}  // namespace tolvarix
