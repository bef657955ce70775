/*
 * Runs ExtractOutput on texts written to a temporary folder and compares both files it leaves, the
 * addresses and the refused lines, with the exact text wanted. The fixture writes the source,
 * points the run at fixed result names and reads the results back, so a test supplies only text
 * and settings. The cases go from plain lines, through a list large enough to be split, to
 * delimited records picked by column, and end with a refused run that must leave an older output
 * alone.
 */
#include <gtest/gtest.h>

#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/ops/extract_output.h"

namespace tolvarix {
namespace {

using testing::FileText;

class ExtractOutputTest : public testing::OperationFixture {
 protected:
  FrameInputs Inputs(const std::string& text) {
    const std::string source = dir.Write("in.txt", text);
    FrameInputs in{TestContext()};
    in.sourceText = source;
    in.sourceLines = {source};
    in.outPath = dir.Path("out.txt");
    in.removedPath = dir.Path("invalid.txt");
    return in;
  }
  std::string Invalid() const { return testing::TempDir::Read(dir.Path("invalid.txt")); }
  // Every entry read is in the output, in the invalid file, or both.
  static size_t Lines(const std::string& text) {
    // Counts CRLF pairs, so a last line without one would not count. Each search resumes two bytes
    // on, past the pair just found.
    size_t n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
      ++n;
    }
    return n;
  }
};

TEST_F(ExtractOutputTest, EveryLineGivesAddressesOrGoesToTheInvalidFile) {
  const std::vector<std::string> lines = {"张三 <zs@qq.com>",
                                          "mailto:zs@qq.com",
                                          "zs@qq.com; ls@163.com",
                                          "zs@qq.com,",
                                          "zs@qq.com.",
                                          "",
                                          "hello",
                                          "zs@163、com",
                                          "ok@x.cn ab@"};
  const OperationResult r = ExtractOutput(Inputs(FileText(lines)), {}, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(Output(), FileText({"zs@qq.com", "zs@qq.com", "zs@qq.com", "ls@163.com", "zs@qq.com",
                                "zs@qq.com", "ok@x.cn"}));
  EXPECT_EQ(Invalid(),
            FileText({"\tblank\t", "hello\tno-address\t", "zs@163、com\tbroken-dot\tzs@163、com",
                      "ok@x.cn ab@\tno-domain\tab@"}));
  EXPECT_EQ(r.inputCount, lines.size());
  EXPECT_EQ(r.outputCount, 7u);
}

TEST_F(ExtractOutputTest, ManyLinesKeepTheirOrderAcrossParts) {
  // Enough lines for the stream to cut them in parts on several threads.
  std::string text;
  std::string want;
  std::string invalid;
  for (int i = 0; i < 60000; ++i) {
    const std::string a = "u" + std::to_string(i) + "@x.cn";
    // This test comes first, so 77, a multiple of both 7 and 11, gives two addresses and not a
    // line without one.
    if (i % 7 == 0) {
      text += "Name <" + a + ">, b" + a + "\r\n";
      want += a + "\r\nb" + a + "\r\n";
    } else if (i % 11 == 0) {
      text += "nothing here\r\n";
      invalid += "nothing here\tno-address\t\r\n";
    } else {
      text += a + "\r\n";
      want += a + "\r\n";
    }
  }
  const OperationResult r = ExtractOutput(Inputs(text), {}, texts, host);
  EXPECT_EQ(Output(), want);
  EXPECT_EQ(Invalid(), invalid);
  EXPECT_EQ(r.inputCount, 60000u);
  EXPECT_EQ(r.outputCount, Lines(want));
}

TEST_F(ExtractOutputTest, TakesTheColumnOfACsvSource) {
  const std::string csv =
      "\xEF\xBB\xBF"
      "id,name,email\r\n"
      "1,\"Zhang, San\",zs@qq.com\r\n"
      "2,\"Li \"\"Si\"\"\",\"ls@163.com; w@x.cn\"\r\n"
      "3,short\r\n"
      "4,\"two\r\nlines\",\"a@b.cn\r\nc@d.cn\"\r\n"
      "5,x,none\r\n";
  ExtractSettings byName;
  byName.column = "email";
  ExtractSettings byNumber;
  byNumber.column = "3";
  for (const ExtractSettings& settings : {byName, byNumber}) {
    const OperationResult r = ExtractOutput(Inputs(csv), settings, texts, host);
    EXPECT_EQ(r.outcome, Outcome::kDone);
    EXPECT_EQ(Output(), FileText({"zs@qq.com", "ls@163.com", "w@x.cn", "a@b.cn", "c@d.cn"}));
    // With a column given by number the first record is treated as data: it holds no address, goes
    // to the invalid file without its byte order mark and raises the input count from 5 to 6.
    // Record 4 spans lines inside quotes yet counts once.
    const std::string header = settings.column == "3" ? "id,name,email\tno-address\t\r\n" : "";
    EXPECT_EQ(Invalid(), header + "3,short\ttoo-few-fields\t2 of 3\r\n5,x,none\tno-address\t\r\n");
    EXPECT_EQ(r.inputCount, settings.column == "3" ? 6u : 5u);
    EXPECT_EQ(r.outputCount, 5u);
  }
}

TEST_F(ExtractOutputTest, OtherDelimitersAndAnOpenQuote) {
  ExtractSettings settings;
  settings.column = "2";
  settings.delimiter = ';';
  const OperationResult r =
      ExtractOutput(Inputs("a;x@y.cn,z@y.cn\r\nb;\"q@y.cn\r\nend"), settings, texts, host);
  EXPECT_EQ(Output(), FileText({"x@y.cn", "z@y.cn", "q@y.cn"}));
  EXPECT_EQ(Invalid(), "b;\"q@y.cn\\nend\tunclosed-quote\t\r\n");
  EXPECT_EQ(r.inputCount, 2u);
}

TEST_F(ExtractOutputTest, AHeaderWithoutTheColumnIsRefusedAndNothingWritten) {
  dir.Write("out.txt", "old\r\n");
  ExtractSettings settings;
  // `mail` is only a part of the header name `email`, which must not count as a match.
  settings.column = "mail";
  const OperationResult r =
      ExtractOutput(Inputs("id,email\r\n1,a@b.cn\r\n"), settings, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kRefused);
  EXPECT_EQ(Output(), "old\r\n");
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].find("\"mail\" is not in the header of"), std::string::npos);
}

}  // namespace
}  // namespace tolvarix
