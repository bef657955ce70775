/*
 * Checks the suppression path from single digests up to whole operations. The first tests pin the
 * building blocks: digest values, the form an entry is hashed in, the set that holds digest lines,
 * and the matching of domain rules. The fixture tests then write small rule files into a temporary
 * directory, run ExcludeOutput or HashOutput over a few entries, and compare the output file, the
 * removed file, the counts and the shown messages. Expected digests there come from HexDigest, so
 * those tests lean on the known values checked first.
 */
#include <gtest/gtest.h>

#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/mail/address_digest.h"
#include "tidy/mail/domain_rules.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/ops/hash_output.h"

namespace tolvarix {
namespace {

using testing::FileText;
using Strings = std::vector<std::string>;

// The buffer has room for the largest digest, and only the first DigestSize bytes are turned into
// hex, so a shorter algorithm never shows the unset tail.
std::string HexDigest(DigestAlgorithm algorithm, std::string_view bytes) {
  Digester digester;
  unsigned char digest[kLargestDigest];
  digester.Digest(algorithm, bytes, digest);
  return HexOf(digest, DigestSize(algorithm));
}

TEST(AddressDigestTest, KnownDigestsAndTheSenderForm) {
  EXPECT_EQ(HexDigest(DigestAlgorithm::kMd5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(HexDigest(DigestAlgorithm::kSha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HexDigest(DigestAlgorithm::kSha256, "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const CodePage utf8 = CodePage::Utf8();
  const CodePage gbk = CodePage::FromName("GBK");
  // The sender form trims blanks and lowers case beyond ASCII, while the exact form keeps even the
  // leading space. An entry that does not decode keeps its odd bytes, yet its ASCII letters are
  // still lowered: QQ.COM becomes qq.com after the two raw bytes.
  const struct {
    std::string_view entry;
    HashForm form;
    bool gbk;
    std::string_view hashed;  // UTF-8
  } cases[] = {
      {"zs@qq.com", HashForm::kSender, false, "zs@qq.com"},
      {" \tZS@QQ.Com \r", HashForm::kSender, false, "zs@qq.com"},
      {"ÄÖ.Straße@Bücher.DE", HashForm::kSender, false, "äö.straße@bücher.de"},
      {"ΣΑΣ@X.GR", HashForm::kSender, false, "σας@x.gr"},  // the default lower case: final sigma
      {" ZS@QQ.com", HashForm::kExact, false, " ZS@QQ.com"},
      {"\xD5\xC5@QQ.COM", HashForm::kSender, true, "张@qq.com"},         // hashed as UTF-8
      {"\xFF\xFE@QQ.COM", HashForm::kSender, false, "\xFF\xFE@qq.com"},  // not UTF-8: bytes kept
  };
  for (const auto& c : cases) {
    std::string buffer;
    EXPECT_EQ(HashedForm(c.entry, c.form, c.gbk ? gbk : utf8, buffer), c.hashed) << c.entry;
  }
}

// Nothing at all, and a million bytes: each backend must hash past its first block and
// finish a hash it was given nothing for.
TEST(AddressDigestTest, KnownDigestsOfNothingAndOfAMillionBytes) {
  // The cases below hold views into this string, so it must outlive the table.
  const std::string million(1000000, 'a');
  const struct {
    DigestAlgorithm algorithm;
    std::string_view bytes;
    std::string_view hex;
  } cases[] = {
      {DigestAlgorithm::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestAlgorithm::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DigestAlgorithm::kSha256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {DigestAlgorithm::kMd5, million, "7707d6ae4e027c70eea2a935c2296f21"},
      {DigestAlgorithm::kSha1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {DigestAlgorithm::kSha256, million,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigest(c.algorithm, c.bytes), c.hex)
        << DigestName(c.algorithm) << " of " << c.bytes.size() << " bytes";
  }
}

TEST(AddressDigestTest, DigestLinesAreToldApartByLength) {
  DigestSet set;
  const std::string md5 = HexDigest(DigestAlgorithm::kMd5, "a@x.cn");
  const std::string sha1 = HexDigest(DigestAlgorithm::kSha1, "b@x.cn");
  std::string sha256 = HexDigest(DigestAlgorithm::kSha256, "c@x.cn");
  // Upper-case hex must be accepted as well. The cast to unsigned char comes first because toupper
  // is undefined for negative values.
  for (char& c : sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(set.Add(md5));
  EXPECT_TRUE(set.Add(" " + sha1 + "\t"));
  EXPECT_TRUE(set.Add(sha256));
  EXPECT_TRUE(set.Add(md5));  // a repeat is harmless
  // Near misses of an MD5 line: 31 digits, 33 digits, 32 characters with a letter that is not hex,
  // and a space inside. Blanks are forgiven at the ends only.
  for (const std::string_view bad :
       {"", "abc", "900150983cd24fb0d6963f7d28e17f7", "900150983cd24fb0d6963f7d28e17f72a",
        "g00150983cd24fb0d6963f7d28e17f72", "a@x.cn", "90015098 3cd24fb0d6963f7d28e17f72"}) {
    EXPECT_FALSE(set.Add(bad)) << bad;
  }
  // The set is sealed after the last Add and before the first lookup; keep that order when adding
  // cases.
  set.Seal();
  // The repeated MD5 line counts too: three different digests, four accepted lines.
  EXPECT_EQ(set.Size(), 4u);
  unsigned char digest[kLargestDigest];
  Digester digester;
  digester.Digest(DigestAlgorithm::kSha256, "c@x.cn", digest);
  EXPECT_TRUE(set.Holds(DigestAlgorithm::kSha256, digest));
  // This address was added as MD5 only, so its SHA-256 must not be found: a digest is held under
  // its own algorithm.
  digester.Digest(DigestAlgorithm::kSha256, "a@x.cn", digest);
  EXPECT_FALSE(set.Holds(DigestAlgorithm::kSha256, digest));
  digester.Digest(DigestAlgorithm::kMd5, "a@x.cn", digest);
  EXPECT_TRUE(set.Holds(DigestAlgorithm::kMd5, digest));
}

TEST(DomainRulesTest, SuffixOnLabelsExactWithEquals) {
  DomainRules rules(CodePage::Utf8());
  // Add also returns true for a remark and for an empty line, which give no rule to match; false
  // is kept for malformed lines.
  for (const std::string_view line : {"# competitors", "qq.com", "", "  =163.com  ", "例子.中国",
                                      "=xn--bcher-kva.de", "EXAMPLE.ORG"}) {
    ASSERT_TRUE(rules.Add(line)) << line;
  }
  // A plain rule takes the domain and its subdomains, but only at a dot: vip.qq.com matches qq.com
  // and fqq.com does not. A rule with an equals sign takes that one domain, so vip.163.com is
  // kept. Unicode, punycode and full-width spellings of a domain meet in the same rule.
  const struct {
    std::string_view entry;
    std::string_view rule;  // empty: kept
  } cases[] = {
      {"a@qq.com", "qq.com"},
      {"e@QQ.COM", "qq.com"},
      {"d@vip.qq.com", "qq.com"},
      {"z@ＱＱ．ＣＯＭ", "qq.com"},
      {"b@fqq.com", ""},
      {"c@qq.com.cn", ""},
      {"qq.com@163.com", "=163.com"},
      {"a@vip.163.com", ""},
      {"a@x.例子.中国", "例子.中国"},
      {"a@xn--fsqu00a.xn--fiqs8s", "例子.中国"},
      {"a@XN--FSQU00A.xn--fiqs8s", "例子.中国"},
      {"a@bücher.de", "=xn--bcher-kva.de"},
      {"a@www.bücher.de", ""},
      {"a@mail.example.org", "EXAMPLE.ORG"},
      {"no at sign", ""},
      {"a@", ""},
  };
  std::string buffer;
  for (const auto& c : cases) {
    const size_t k = rules.Match(c.entry, buffer);
    // Rule gives the text as it was written less the outer blanks, hence EXAMPLE.ORG in capitals
    // and =163.com with its sign.
    EXPECT_EQ(k == std::string_view::npos ? std::string() : rules.Rule(k), c.rule) << c.entry;
  }
  // In GBK: "丂" is 0x81 0x40, a trail byte that is "@" in ASCII.
  const CodePage gbk = CodePage::FromName("GBK");
  DomainRules inGbk(gbk);
  ASSERT_TRUE(inGbk.Add(gbk.FromUtf8("=丂.例子.中国")));
  // Index 0 is the only rule. Searching for the at sign byte by byte would split the two-byte
  // character and lose the first label.
  EXPECT_EQ(inGbk.Match(gbk.FromUtf8("张@丂.例子.中国"), buffer), 0u);
  EXPECT_EQ(inGbk.Match(gbk.FromUtf8("张@丂.xn--fsqu00a.xn--fiqs8s"), buffer), 0u);
  EXPECT_EQ(inGbk.Match(gbk.FromUtf8("张@例子.中国"), buffer), std::string_view::npos);
  DomainRules bad(CodePage::Utf8());
  for (const std::string_view line : {"a@qq.com", "=", "qq com", "-qq.com", "qq..com", "q_q.com"}) {
    EXPECT_FALSE(bad.Add(line)) << line;
  }
}

class SuppressionOutputTest : public testing::OperationFixture {
 protected:
  // Holds something only if the test has pointed removedPath at this same name.
  std::string Removed() const { return testing::TempDir::Read(dir.Path("removed.txt")); }
};

TEST_F(SuppressionOutputTest, DomainsHashesAndAddressFilesTogether) {
  const Strings in = {"a@qq.com",  "keep@x.cn", "Drop@Y.cn",
                      "b@fqq.com", " H@Z.CN ",  "d@vip.qq.com"};
  ExclusionRules rules;
  rules.addressFiles = {dir.Write("except.txt", FileText({"drop@y.cn"}))};
  rules.domainFiles = {dir.Write("domains.txt", "# rules\r\nqq.com\r\n")};
  rules.hashedFiles = {
      dir.Write("hashed.txt", HexDigest(DigestAlgorithm::kSha1, "h@z.cn") + "\n" +
                                  HexDigest(DigestAlgorithm::kMd5, "nobody@z.cn"))};
  FrameInputs inputs = InputsFor(in);
  inputs.removedPath = dir.Path("removed.txt");
  const OperationResult r = ExcludeOutput(inputs, rules, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(Output(), FileText({"keep@x.cn", "b@fqq.com"}));
  // Each removed line is the entry as read, blanks included, then a tab, the reason, a tab and the
  // detail. Lines follow the input order, whichever kind of rule removed them.
  EXPECT_EQ(Removed(), FileText({"a@qq.com\tdomain\tqq.com",
                                 "Drop@Y.cn\texcluded\t" + testing::AsDetail(rules.addressFiles[0]),
                                 " H@Z.CN \thashed\tsha1", "d@vip.qq.com\tdomain\tqq.com"}));
  // One address, one rule and two digests.
  EXPECT_EQ(r.exclusionCount, 4u);
  // Six entries in, two kept, four removed. That this equals the exclusion count is chance: one
  // domain rule takes two entries and one digest takes none.
  EXPECT_EQ(r.inputCount, r.outputCount + 4);
}

TEST_F(SuppressionOutputTest, TheExactHashFormHashesTheBytesAsRead) {
  ExclusionRules rules;
  rules.hashedFiles = {
      dir.Write("hashed.txt", HexDigest(DigestAlgorithm::kSha256, "A@X.cn") + "\n")};
  rules.hashForm = HashForm::kExact;
  ExcludeOutput(InputsFor({"a@x.cn", "A@X.cn"}), rules, texts, host);
  EXPECT_EQ(Output(), FileText({"a@x.cn"}));
}

TEST_F(SuppressionOutputTest, ABadLineIsNamedAndNothingIsWritten) {
  // Old content is put in place first, so that a refused run can be seen to leave the output file
  // alone.
  dir.Write("out.txt", "old\r\n");
  // Blank lines count in the reported number: the bad digest line stands third, after an empty
  // second line.
  const struct {
    bool hashed;
    std::string text, message;
  } cases[] = {
      {true, "900150983cd24fb0d6963f7d28e17f72\n\nzs@qq.com\n", "line 3: 'zs@qq.com' is not"},
      {false, "qq.com\n@163.com\n", "line 2: '@163.com' is not"},
  };
  for (const auto& c : cases) {
    // The host is shared by both cases, so the earlier message must go before exactly one is
    // expected.
    host.shown.clear();
    ExclusionRules rules;
    const std::string file = dir.Write("rules.txt", c.text);
    if (c.hashed) {
      rules.hashedFiles.push_back(file);
    } else {
      rules.domainFiles.push_back(file);
    }
    const OperationResult r = ExcludeOutput(InputsFor({"a@qq.com"}), rules, texts, host);
    EXPECT_EQ(r.outcome, Outcome::kRefused);
    EXPECT_EQ(Output(), "old\r\n");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_NE(host.shown[0].find(c.message), std::string::npos) << host.shown[0];
  }
}

TEST_F(SuppressionOutputTest, HashWritesEachDigest) {
  const OperationResult r = HashOutput(InputsFor({"ZS@qq.com ", "", "ls@163.com"}),
                                       DigestAlgorithm::kMd5, HashForm::kSender, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(Output(), FileText({HexDigest(DigestAlgorithm::kMd5, "zs@qq.com"),
                                HexDigest(DigestAlgorithm::kMd5, "ls@163.com")}));
  // The empty entry is counted as read but gives no digest line, so three go in and two come out.
  EXPECT_EQ(r.inputCount, 3u);
  EXPECT_EQ(r.outputCount, 2u);
}

}  // namespace
}  // namespace tolvarix
