// The CSV reader: the records of any text, written again with every field quoted, read
// back as the same records; each record's text is its lines as fed.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tidy/mail/csv_reader.h"

using namespace tolvarix;

namespace {

using Records = std::vector<std::vector<std::string>>;

Records Read(const std::vector<std::string>& lines, char delimiter,
             std::vector<std::string>* texts = nullptr) {
  CsvReader reader(delimiter);
  Records records;
  auto take = [&] {
    std::vector<std::string> fields;
    for (size_t k = 0; k < reader.FieldCount(); ++k) fields.emplace_back(reader.Field(k));
    records.push_back(fields);
    if (texts) texts->emplace_back(reader.Text());
  };
  for (const std::string& line : lines) {
    if (reader.Feed(line)) take();
  }
  if (reader.Finish()) take();
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::Input> input = fuzz::TakeInput(data, size);
  if (!input) return 0;
  auto [selector, text] = *input;
  const char delimiter = "\x2c;\t|"[selector & 3];
  // Lines as the line cutter gives them: no CR or LF inside.
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  std::vector<std::string> texts;
  const Records records = Read(lines, delimiter, &texts);
  // Every line fed is in exactly one record's text.
  std::string joined;
  for (size_t r = 0; r < texts.size(); ++r) joined += (r ? "\\n" : "") + texts[r];
  std::string fed;
  for (size_t i = 0; i < lines.size(); ++i) {
    fed += (i ? "\\n" : "") +
           (i == 0 && lines[0].starts_with("\xEF\xBB\xBF") ? lines[0].substr(3) : lines[i]);
  }
  FUZZ_CHECK(joined == fed);
  std::vector<std::string> written(1);
  for (const auto& record : records) {
    for (size_t k = 0; k < record.size(); ++k) {
      if (k) written.back() += delimiter;
      written.back() += '"';
      for (const char c : record[k]) {
        if (c == '\n') {
          written.emplace_back();
        } else {
          if (c == '"') written.back() += '"';
          written.back() += c;
        }
      }
      written.back() += '"';
    }
    written.emplace_back();
  }
  written.pop_back();
  FUZZ_CHECK(Read(written, delimiter) == records);
  return 0;
}
