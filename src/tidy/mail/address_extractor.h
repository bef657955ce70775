#pragma once
// The addresses a line of pasted text holds, each exactly as written: a display name,
// angle brackets, "mailto:", surrounding quotes and punctuation after it are left out,
// nothing inside the address changes. Several addresses may stand in one line, separated
// by , ; 、 ， ； blanks or tabs outside quotes and angle brackets.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace tolvarix {

// Why a line, or a fragment of it, gave no address.
enum class ExtractReason : std::uint8_t {
  kNone,       // every fragment with an "@" was an address
  kEmpty,      // the line is blank
  kNoAddress,  // no fragment holds an "@"
  kNoLocal,    // nothing before the "@"
  kNoDomain,   // nothing after the "@"
  kSeveralAt,  // more than one "@" outside quotes
  kBadLocal,   // a blank, separator or bracket in the local part, outside quotes
  kNoDot,      // a domain of one label
  kBrokenDot,  // "163、com": a separator where a full stop was meant
  kBadDomain,  // an empty label, or a character no domain holds
  kFewFields,  // a CSV row without the column asked for
  kOpenQuote,  // a CSV row whose quotes are not closed at the end of its file
};

// The word that names the reason in the invalid file.
std::string_view ExtractReasonName(ExtractReason reason);

struct ExtractVerdict {
  ExtractReason reason = ExtractReason::kNone;  // the first problem met, if any
  std::string_view fragment;                    // what showed it, a view of the line
};

// What a character is to the extractor.
enum class ExtractMark : std::uint8_t { kNone, kBlank, kSeparator, kOpen, kClose, kStop };

inline constexpr std::array<ExtractMark, 128> kExtractAsciiMarks = [] {
  std::array<ExtractMark, 128> marks{};
  for (size_t b = 0; b <= 0x20; ++b) marks[b] = ExtractMark::kBlank;
  marks[','] = ExtractMark::kSeparator;
  marks[';'] = ExtractMark::kSeparator;
  marks['('] = ExtractMark::kOpen;
  marks[')'] = ExtractMark::kClose;
  marks['.'] = ExtractMark::kStop;
  return marks;
}();

class AddressExtractor {
 public:
  // The separators and punctuation are spelt in `page` (UTF-8, GBK, ...).
  explicit AddressExtractor(const CodePage& page);

  // Appends the addresses of `line` to `addresses` (views of `line`), in order. The
  // verdict names the first broken fragment, or why there is no address at all; a line
  // may give addresses and a broken fragment both.
  ExtractVerdict Extract(std::string_view line, std::vector<std::string_view>& addresses) const;

 private:
  using Mark = ExtractMark;
  // The length of the character at `at` and what it is to the extractor.
  // `comma` (when given) says whether it is a comma, which may stand for a full stop.
  size_t CharAt(std::string_view text, size_t at, Mark& mark, bool* comma = nullptr) const {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b >= 0x80) return WideAt(text, at, mark, comma);
    mark = kExtractAsciiMarks[b];
    if (comma) *comma = b == ',';
    return 1;
  }
  size_t WideAt(std::string_view text, size_t at, Mark& mark, bool* comma) const;
  // The first character `c` from `from` (a character's start) on, or npos.
  size_t Find(std::string_view text, char c, size_t from = 0) const;
  std::string_view Clean(std::string_view text) const;
  // How many bytes Clean takes off the front of `text` (not empty, no blank first) at
  // once; 0 for none.
  size_t FrontToStrip(std::string_view text) const;
  // Where Clean cuts off the punctuation, blanks and quotes after the address.
  size_t KeptEnd(std::string_view text) const;
  ExtractReason Judge(std::string_view address) const;
  // Where the domain's "@" stands, or npos; `ats` counts those outside quotes.
  size_t DomainAt(std::string_view address, size_t& ats) const;
  // True when nothing in the local part, before `at`, would part it outside quotes.
  bool LocalPartStands(std::string_view address, size_t at) const;
  ExtractReason JudgeLiteral(std::string_view domain) const;
  ExtractReason JudgeDomain(std::string_view domain) const;
  // One piece between separators, [begin, end) of `line`; `next` is where the piece
  // after the separator begins (npos when none follows), `commaAfter` whether that
  // separator could stand for a full stop.
  void Group(std::string_view line, size_t begin, size_t end, size_t next, bool commaAfter,
             std::vector<std::string_view>& addresses, ExtractVerdict& verdict) const;
  void Candidate(std::string_view line, size_t begin, size_t end, size_t next, bool commaAfter,
                 std::vector<std::string_view>& addresses, ExtractVerdict& verdict) const;

  CodePage page_;
  // The page's spellings of the multi-byte punctuation, by what they are.
  struct Wide {
    std::string bytes;
    Mark mark;
    bool comma;
  };
  std::vector<Wide> wide_;
};

}  // namespace tolvarix
