/*
 * Checks two readers of text that holds mail addresses. AddressExtractor takes one line and gives
 * the addresses in it together with a reason and a fragment for what it could not use. CsvReader
 * keeps state between lines: Feed takes them one by one and answers true when a record is
 * complete, the fields are read then, and Finish ends the text and tells whether a record was
 * still open. Restart readies it for another text.
 */
#include <gtest/gtest.h>

#include "tidy/mail/address_extractor.h"
#include "tidy/mail/csv_reader.h"

namespace tolvarix {
namespace {

using Strings = std::vector<std::string>;

struct Extracted {
  Strings addresses;
  ExtractReason reason;
  std::string fragment;
};

// Extract reports through views, and some callers pass a line that is a temporary string; copying
// everything before returning keeps the result usable after that string is gone.
Extracted ExtractFrom(const AddressExtractor& extractor, std::string_view line) {
  std::vector<std::string_view> found;
  const ExtractVerdict verdict = extractor.Extract(line, found);
  Extracted out{{}, verdict.reason, std::string(verdict.fragment)};
  for (const std::string_view a : found) out.addresses.emplace_back(a);
  return out;
}

TEST(AddressExtractorTest, TakesEachAddressAsWritten) {
  const AddressExtractor extractor(CodePage::Utf8());
  const ExtractReason ok = ExtractReason::kNone;
  const struct {
    std::string_view line;
    Strings addresses;
    ExtractReason reason;
    std::string_view fragment;
  } cases[] = {
      {"zs@qq.com", {"zs@qq.com"}, ok, ""},
      {"张三 <zs@qq.com>", {"zs@qq.com"}, ok, ""},
      {"张三<zs@qq.com>", {"zs@qq.com"}, ok, ""},
      {"mailto:zs@qq.com", {"zs@qq.com"}, ok, ""},
      {"<MailTo:zs@qq.com>", {"zs@qq.com"}, ok, ""},
      {"zs@qq.com; ls@163.com", {"zs@qq.com", "ls@163.com"}, ok, ""},
      {"zs@qq.com,", {"zs@qq.com"}, ok, ""},
      {"zs@qq.com.", {"zs@qq.com"}, ok, ""},
      {"zs@qq.com。", {"zs@qq.com"}, ok, ""},
      {"（zs@qq.com）", {"zs@qq.com"}, ok, ""},
      {"(zs@qq.com).", {"zs@qq.com"}, ok, ""},
      {"\"zs@qq.com\"", {"zs@qq.com"}, ok, ""},
      // Every separator, and blanks and tabs.
      {"a@x.cn,b@x.cn;c@x.cn、d@x.cn，e@x.cn；f@x.cn g@x.cn\th@x.cn",
       {"a@x.cn", "b@x.cn", "c@x.cn", "d@x.cn", "e@x.cn", "f@x.cn", "g@x.cn", "h@x.cn"},
       ok,
       ""},
      {"a@x.cn　b@x.cn", {"a@x.cn", "b@x.cn"}, ok, ""},  // the ideographic space
      // Quotes and angle brackets keep their separators.
      {"\"Zhang, San\" <zs@qq.com>, \"Li; Si\" <ls@163.com>", {"zs@qq.com", "ls@163.com"}, ok, ""},
      {"\"zs@qq.com\" <zs@qq.com>", {"zs@qq.com"}, ok, ""},
      {"张三 <zs@qq.com> 李四 <ls@163.com>", {"zs@qq.com", "ls@163.com"}, ok, ""},
      {"\"john doe\"@example.com", {"\"john doe\"@example.com"}, ok, ""},
      {"联系 zs@qq.com 谢谢", {"zs@qq.com"}, ok, ""},
      // Nothing inside an address changes.
      {"ZS.Wang+tag@QQ.com", {"ZS.Wang+tag@QQ.com"}, ok, ""},
      {"用户@例子.中国", {"用户@例子.中国"}, ok, ""},
      {"a@xn--fsqu00a.xn--fiqs8s", {"a@xn--fsqu00a.xn--fiqs8s"}, ok, ""},
      {"a@[192.0.2.1]", {"a@[192.0.2.1]"}, ok, ""},
      // No address, or a broken one.
      {"", {}, ExtractReason::kEmpty, ""},
      {" \t ", {}, ExtractReason::kEmpty, ""},
      {"hello world", {}, ExtractReason::kNoAddress, ""},
      {"张三 <none>", {}, ExtractReason::kNoAddress, ""},
      {"zs@", {}, ExtractReason::kNoDomain, "zs@"},
      {"@qq.com", {}, ExtractReason::kNoLocal, "@qq.com"},
      {"zs@163、com", {}, ExtractReason::kBrokenDot, "zs@163、com"},
      {"zs@163，com.", {}, ExtractReason::kBrokenDot, "zs@163，com"},
      {"zs@163,com", {}, ExtractReason::kBrokenDot, "zs@163,com"},
      {"zs@localhost", {}, ExtractReason::kNoDot, "zs@localhost"},
      {"a@b@c.com", {}, ExtractReason::kSeveralAt, "a@b@c.com"},
      {"zs@qq..com", {}, ExtractReason::kBadDomain, "zs@qq..com"},
      {"<zs wang@qq.com>", {}, ExtractReason::kBadLocal, "zs wang@qq.com"},
      {"<a@b、c.cn>", {}, ExtractReason::kBadDomain, "a@b、c.cn"},
      {"zs@.qq.com", {}, ExtractReason::kBadDomain, "zs@.qq.com"},
      {"zs@qq.com?subject=x", {}, ExtractReason::kBadDomain, "zs@qq.com?subject=x"},
      // Good addresses out, and the broken fragment told as well.
      {"ok@x.com, zs@163、com", {"ok@x.com"}, ExtractReason::kBrokenDot, "zs@163、com"},
      {"ab@, ok@x.com", {"ok@x.com"}, ExtractReason::kNoDomain, "ab@"},
  };
  for (const auto& c : cases) {
    const Extracted got = ExtractFrom(extractor, c.line);
    EXPECT_EQ(got.addresses, c.addresses) << c.line;
    EXPECT_EQ(got.reason, c.reason) << c.line;
    EXPECT_EQ(got.fragment, c.fragment) << c.line;
  }
}

TEST(AddressExtractorTest, ReadsThePunctuationOfADoubleBytePage) {
  const CodePage gbk = CodePage::FromName("GBK");
  const AddressExtractor extractor(gbk);
  const Extracted got =
      ExtractFrom(extractor, gbk.FromUtf8("张三 <zs@qq.com>、ls@163.com；（w@x.cn）"));
  EXPECT_EQ(got.addresses, (Strings{"zs@qq.com", "ls@163.com", "w@x.cn"}));
  EXPECT_EQ(got.reason, ExtractReason::kNone);
  // "啊ⅰ" is B0 A1 A2 A1 and "、" is A1 A2: the trail byte of one character and the lead
  // of the next are not read as a separator.
  const std::string local = gbk.FromUtf8("啊ⅰ");
  // The case rests on these exact bytes: the middle two, A1 A2, are those of the separator, so a
  // search byte by byte would cut the local part in half. With other bytes the check below would
  // prove nothing, hence ASSERT.
  ASSERT_EQ(local, "\xB0\xA1\xA2\xA1");
  const Extracted whole = ExtractFrom(extractor, local + "@qq.com");
  EXPECT_EQ(whole.addresses, Strings{local + "@qq.com"});
}

TEST(CsvReaderTest, ReadsQuotedFieldsAcrossLines) {
  using Rows = std::vector<Strings>;
  const struct {
    // Given without their line breaks; the reader puts \n between two lines of one quoted field.
    std::vector<std::string_view> lines;
    char delimiter;
    Rows rows;
  } cases[] = {
      {{"a,b,c"}, ',', {{"a", "b", "c"}}},
      {{"\xEF\xBB\xBFname,email", "x,y"}, ',', {{"name", "email"}, {"x", "y"}}},
      {{"\"a,b\",c"}, ',', {{"a,b", "c"}}},
      {{"\"say \"\"hi\"\"\",x"}, ',', {{"say \"hi\"", "x"}}},
      {{"\"two", "lines\",z"}, ',', {{"two\nlines", "z"}}},
      {{"\"\"", ","}, ',', {{""}, {"", ""}}},
      {{"a;b,c"}, ';', {{"a", "b,c"}}},
      {{"a\tb"}, '\t', {{"a", "b"}}},
      {{"ab\"c,\"d\"e"}, ',', {{"ab\"c", "de"}}},  // lenient: stray quotes kept
      {{""}, ',', {{""}}},
  };
  for (const auto& c : cases) {
    CsvReader reader(c.delimiter);
    Rows rows;
    for (const std::string_view line : c.lines) {
      // False means that a quoted field is still open and the record goes on: of the lines "two
      // and lines",z the first gives false, the second true, and together they make one row.
      if (!reader.Feed(line)) continue;
      Strings row;
      // Copied out before the next Feed starts another record.
      for (size_t k = 0; k < reader.FieldCount(); ++k) row.emplace_back(reader.Field(k));
      rows.push_back(row);
    }
    // No case ends inside a quoted field, so nothing is left for Finish to hand over.
    EXPECT_FALSE(reader.Finish());
    EXPECT_EQ(rows, c.rows) << c.lines.front();
  }
}

TEST(CsvReaderTest, AnOpenQuoteEndsWithItsText) {
  CsvReader reader;
  EXPECT_FALSE(reader.Feed("x,\"a@b.cn"));
  EXPECT_FALSE(reader.Feed("more"));
  // Here Finish does hand over a record, the one the quote kept open, and Unclosed tells it from a
  // complete one. ASSERT, because the checks below read that record.
  ASSERT_TRUE(reader.Finish());
  EXPECT_TRUE(reader.Unclosed());
  ASSERT_EQ(reader.FieldCount(), 2u);
  EXPECT_EQ(reader.Field(1), "a@b.cn\nmore");
  // Text shows the record with its opening quote and with the line break as a backslash and an n,
  // so it stays on one line; Field above has the real line break.
  EXPECT_EQ(reader.Text(), "x,\"a@b.cn\\nmore");
  EXPECT_EQ(reader.Lines(), 2u);
  // The next text starts afresh, its byte order mark too.
  reader.Restart();
  ASSERT_TRUE(
      reader.Feed("\xEF\xBB\xBF"
                  "q"));
  EXPECT_EQ(reader.Field(0), "q");
  EXPECT_FALSE(reader.Unclosed());
}

}  // namespace
}  // namespace tolvarix
