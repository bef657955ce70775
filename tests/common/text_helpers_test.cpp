/*
 * Checks the text and path helpers of TPub and the byte-wise trimming and folding functions. The
 * separator cases sit in one table that a single loop runs through both TextAfter and TextBefore.
 * The message test routes Pub's boxes to a recording host.
 */
#include <gtest/gtest.h>

#include "common/pub.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

struct SeparatorCase {
  std::string_view text, separator, after, before;
};

// The first match splits the text, so "ab-cd-ef" gives "cd-ef" and "ab"; a missing or empty
// separator gives the whole text from both calls.
TEST(TPubTest, TextAfterAndTextBeforeFollowTheTable) {
  const SeparatorCase cases[] = {
      {"ab-cd-ef", "-", "cd-ef", "ab"},
      {"-cd", "-", "cd", ""},
      {"ab-", "-", "", "ab"},
      {"abc", "-", "abc", "abc"},
      {"abc", "", "abc", "abc"},
      {"", "-", "", ""},
      {"list.txt.txt", ".txt", ".txt", "list"},
      {"aBc", "b", "aBc", "aBc"},
      {"a", "abc", "a", "a"},
      // A one-byte separator also matches the trail byte of a GBK character (0x81 0x40).
      {"x\x81@y", "@", "y", "x\x81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPub::TextAfter(c.text, c.separator), c.after) << c.text << " / " << c.separator;
    EXPECT_EQ(TPub::TextBefore(c.text, c.separator), c.before) << c.text << " / " << c.separator;
  }
}

TEST(TPubTest, IncludeBackslashAddsExactlyOne) {
  EXPECT_EQ(TPub::IncludeBackslash(""), "");
  EXPECT_EQ(TPub::IncludeBackslash("d:\\"), "d:\\");
  EXPECT_EQ(TPub::IncludeBackslash("d:\\mail"), "d:\\mail\\");
  // Only a final backslash counts, so a trailing slash still gains one.
  EXPECT_EQ(TPub::IncludeBackslash("d:\\mail/"), "d:\\mail/\\");
  EXPECT_EQ(TPub::IncludeBackslash("a\\\\"), "a\\\\");
  EXPECT_EQ(TPub::IncludeBackslash(" a "), " a \\");
  // A GBK character whose trail byte is 0x5C already counts as a backslash.
  EXPECT_EQ(TPub::IncludeBackslash("d:\\\x95\x5C"), "d:\\\x95\x5C");
}

class RecordingHost : public IMessageHost {
 public:
  void ShowInfo(std::string_view text, std::string_view caption) override {
    shown = std::string(text) + "|" + std::string(caption);
  }
  bool AskYesNo(std::string_view, std::string_view) override { return answer; }
  std::string shown;
  bool answer = false;
};

TEST(TPubTest, MessageBoxesGoThroughTheHostWithTheApplicationTitle) {
  RecordingHost host;
  // Pub keeps using this local host until it is reset to null below; the non-fatal EXPECTs let a
  // failing test still reach that reset.
  Pub.SetMessageHost(&host);
  Pub.ShowInfo("hello");
  EXPECT_EQ(host.shown, "hello|Tolvarix");
  EXPECT_FALSE(Pub.AskYesNo("q"));
  host.answer = true;
  EXPECT_TRUE(Pub.AskYesNo("q"));
  Pub.SetMessageHost(nullptr);
  EXPECT_FALSE(Pub.AskYesNo("q")) << "no host: never Yes";
}

TEST(TextHelpersTest, TrimRemovesControlBytesAndSpacesOnly) {
  // The explicit length keeps the leading NUL, where a plain literal would give an empty view.
  EXPECT_EQ(Trim(std::string_view("\0\t a b \r\n\x20", 9)), "a b");
  // 0x21 is the lowest byte kept, and DEL (0x7F) stays too.
  EXPECT_EQ(Trim("\x21x\x7F"), "\x21x\x7F");
  EXPECT_TRUE(IsBlank(std::string_view("\0 \n", 3)));
  EXPECT_FALSE(IsBlank("  .  "));
}

TEST(TextHelpersTest, FoldRaisesOnlyAsciiLetters) {
  // "@", "`" and "{" border the letter ranges, so a bound off by one would show here.
  EXPECT_EQ(Fold("abz@AZ{`\xE4\xB8\xAD"), "ABZ@AZ{`\xE4\xB8\xAD");
  // Trail bytes of double-byte characters in a..z are raised too: folding is byte by byte.
  EXPECT_EQ(Fold("\x81\x61"), "\x81\x41");
}

}  // namespace
}  // namespace tolvarix
