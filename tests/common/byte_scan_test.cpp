// The byte scans: each answers as its plain loop does, on chosen texts and on random ones
// of every length to 200 at every alignment. Built with the plain loops only, the table
// still checks them.

#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tolvarix {
namespace {

using namespace std::string_literals;

std::string Repeat(std::string_view unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += unit;
  return text;
}

std::string Folded(std::string_view text) {
  std::string out(text.size(), '\0');
  FoldInto(text, out.data());
  return out;
}

bool Contains(std::string_view text, std::string_view needle) {
  std::string padded(text);
  padded.append(kScanPad, '\0');
  return ContainsPadded(padded.data(), text.size(), needle);
}

TEST(ByteScanTest, AnswersChosenTexts) {
  const struct {
    std::string text;
    bool ascii;
    size_t lineEnd;  // where FindLineEnd stops
    size_t lfs;
    size_t lineEnds;
    std::ptrdiff_t crLfLines;
  } cases[] = {
      {"", true, 0, 0, 0, -1},
      {"\r\n", true, 0, 1, 1, 1},
      {"a\r\nb\r\n", true, 1, 2, 2, 2},
      {"\n", true, 0, 1, 1, -1},
      {"\r", true, 0, 0, 1, -1},
      {"a\rb\r", true, 1, 0, 2, -1},
      {"\r\r\n\n", true, 0, 2, 3, -1},
      {"a\n\r\n", true, 1, 2, 2, -1},
      {"x\r\ny", true, 1, 1, 1, -1},
      {"\0\0\r\n"s, true, 2, 1, 1, 1},
      {std::string(40, 'q') + "\x80", false, 41, 0, 0, -1},
      {"\x7F\xFF\n", false, 2, 1, 1, -1},
      {std::string(31, 'a') + "\xC3\xA9" + "\r", false, 33, 0, 1, -1},
      // Long enough for the lane counters to be emptied more than once.
      {std::string(5000, '\n'), true, 0, 5000, 5000, -1},
      {Repeat("\r\n", 4100), true, 0, 4100, 4100, 4100},
      {Repeat("abc\r\n", 3000) + "\n", true, 3, 3001, 3001, -1},
      {Repeat("abc\r\n", 3000) + "x\r", true, 3, 3000, 3001, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text.substr(0, 40)));
    const char* begin = c.text.data();
    EXPECT_EQ(IsAscii(c.text), c.ascii);
    EXPECT_EQ(static_cast<size_t>(FindLineEnd(begin, begin + c.text.size()) - begin), c.lineEnd);
    EXPECT_EQ(CountLfs(c.text), c.lfs);
    EXPECT_EQ(CountLineEnds(c.text), c.lineEnds);
    EXPECT_EQ(CountCrLfLines(c.text), c.crLfLines);
  }
  // Only a to z change, whatever the byte's sign.
  EXPECT_EQ(Folded("az@AZ`{\x80\xE1\xFA[09 mixed.Case_text-17"),
            "AZ@AZ`{\x80\xE1\xFA[09 MIXED.CASE_TEXT-17");
  EXPECT_FALSE(Contains("someone@mail.com", "MAIL"));
  EXPECT_TRUE(Contains("SOMEONE@MAIL.COM", "MAIL"));
  EXPECT_TRUE(Contains("SOMEONE@MAIL.COM", "M"));
  EXPECT_TRUE(Contains("AB", ""));
  EXPECT_FALSE(Contains("MAI", "MAIL"));
  EXPECT_TRUE(Contains(std::string(40, 'A') + "AAB", "AAB"));
  EXPECT_FALSE(Contains(std::string(40, 'A') + "AAC", "AAB"));
}

// The bytes the scans look for, and a few beside them.
constexpr std::string_view kAlphabet("\r\n\r\naAzZ`{@.\x7F\x80\xC3\xFF\0", 17);

char Pick(std::mt19937& rng) { return kAlphabet[rng() % kAlphabet.size()]; }

// Makes p[0, length) CR LF lines over the other bytes of `p`, and with `fault` one byte
// of it random again, so the CR LF count meets both of its answers.
void MakeCrLfLines(char* p, size_t length, bool fault, std::mt19937& rng) {
  if (length < 2) return;
  const size_t body = length - 2;
  for (size_t i = 0; i < body; ++i) {
    if (rng() % 4 == 0 && i + 1 < body) {
      p[i] = '\r';
      p[++i] = '\n';
    } else if (p[i] == '\r' || p[i] == '\n') {
      p[i] = 'a';
    }
  }
  p[body] = '\r';
  p[body + 1] = '\n';
  if (fault) p[rng() % length] = Pick(rng);
}

// Every scan of p[0, length), readable kScanPad bytes further, against its plain loop.
void ExpectPlainAnswers(const char* p, size_t length, std::mt19937& rng) {
  const std::string_view text(p, length);
  EXPECT_EQ(IsAscii(text), scalar_scan::IsAscii(text));
  EXPECT_EQ(FindLineEnd(p, p + length), scalar_scan::FindLineEnd(p, p + length));
  EXPECT_EQ(CountLfs(text), scalar_scan::CountLfs(text));
  EXPECT_EQ(CountLineEnds(text), scalar_scan::CountLineEnds(text));
  EXPECT_EQ(CountCrLfLines(text), scalar_scan::CountCrLfLines(text));
  std::string folded(length + 1, '#');
  std::string plain(length + 1, '#');
  FoldInto(text, folded.data());
  scalar_scan::FoldInto(text, plain.data());
  EXPECT_EQ(folded, plain) << "the byte after the text is left alone too";
  // Needles cut from the text, and two that may be absent.
  const size_t from = length == 0 ? 0 : rng() % length;
  for (std::string_view needle :
       {text.substr(from, rng() % 5), std::string_view(p + length, 2), std::string_view("@.")}) {
    EXPECT_EQ(ContainsPadded(p, length, needle), scalar_scan::ContainsPadded(p, length, needle))
        << ::testing::PrintToString(std::string(needle));
  }
}

// Texts over the bytes the scans look for, each placed at every alignment.
TEST(ByteScanTest, VectorScansAnswerAsThePlainLoops) {
  std::mt19937 rng(20261221);
  std::vector<char> buffer(16 + 200 + kScanPad);
  for (size_t length = 0; length <= 200; ++length) {
    for (size_t align = 0; align < 16; ++align) {
      char* const p = buffer.data() + align;
      for (size_t i = 0; i < length + kScanPad; ++i) p[i] = Pick(rng);
      if ((length + align) % 3 == 0) MakeCrLfLines(p, length, align == 6, rng);
      SCOPED_TRACE(::testing::PrintToString(std::string(p, length)) + " at " +
                   std::to_string(align));
      ExpectPlainAnswers(p, length, rng);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tolvarix
