/*
 * Holds AddressCheck to exact verdicts: an entry goes in as the bytes of a code page, and the
 * reason that comes back, in one table also its detail, is compared. Two tests compare ways of
 * judging with each other instead of with a table: ASCII entries against entries with a non-ASCII
 * letter, and IsPlainValidAddress against JudgeFully. Each test builds its own checker, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <random>

#include "tidy/mail/address_check.h"

namespace tolvarix {
namespace {

// Addresses of RFC 5321 and RFC 6531 that every mail system takes.
const std::string_view kValid[] = {
    "simple@example.com",
    "very.common@example.com",
    "x@example.com",
    "long.email-address-with-hyphens@and.subdomains.example.com",
    "user.name+tag+sorting@example.com",
    "name/surname@example.com",
    "admin@mailserver1.example",
    "example@s.example",
    "\" \"@example.org",
    "\"john..doe\"@example.org",
    "\"a@b\"@example.org",
    "\"quoted\\\"pair\"@example.org",
    "\"\"@example.org",
    "mailhost!username@example.org",
    "user%example.com@example.org",
    "user-@example.org",
    "!#$%&'*+-/=?^_`{|}~@example.org",
    "用户@例子.广告",
    "अजय@डाटा.भारत",
    "квіточка@пошта.укр",
    "θσερ@εχαμπλε.ψομ",
    "Dörte@Sörensen.example.com",
    "коля@пример.рф",
    "josé@bücher.de",
    "a@xn--bcher-kva.de",
    "a@ｅｘａｍｐｌｅ.com",
    "a@example。com",
    "A@EXAMPLE.COM",
    "1@123.example",
    "a@b-c.d-e.fg",
};

// Judge and JudgeFully are both asked about each address, so a shortcut in one cannot hide a
// refusal by the other.
TEST(AddressCheckTest, TakesEveryAddressOfTheStandards) {
  const AddressCheck check(CodePage::Utf8());
  for (std::string_view address : kValid) {
    const AddressVerdict verdict = check.Judge(address);
    EXPECT_EQ(ReasonName(verdict.reason), "valid") << address << ": " << verdict.detail;
    EXPECT_EQ(ReasonName(check.JudgeFully(address).reason), "valid") << address;
  }
}

TEST(AddressCheckTest, NamesAReasonForEachKindOfFault) {
  // Two literals below are split after \xA0 and \xBF because a hex escape takes in every hex digit
  // that follows: the a of alice or the da of dave would become part of it.
  const struct {
    // Owns its bytes, since some entries are joined from temporary strings that are gone before
    // the loop runs; a view would dangle.
    std::string entry;
    std::string_view reason, detail;
  } cases[] = {
      {"", "empty", ""},
      {"a\xff@example.com", "bad-encoding", "byte 0xFF at 2"},
      {"alice@example.com ", "blank-around", "U+0020 at 18"},
      {"\xC2\xA0"
       "alice@example.com",
       "blank-around", "U+00A0 at 1"},
      {"\xEF\xBB\xBF"
       "dave@example.com",
       "blank-around", "U+FEFF at 1"},
      {"a\tb@example.com", "control-char", "U+0009 at 2"},
      {"a\x7f@example.com", "control-char", "U+007F at 2"},
      {"a\u200Bb@example.com", "invisible-char", "U+200B at 2"},
      {"ab@exam\u00ADple.com", "invisible-char", "U+00AD at 8"},
      {"ab@\u202Eexample.com", "invisible-char", "U+202E at 4"},
      {"a@" + std::string(241, 'b') + ".example.com", "too-long", "255 octets"},
      {"alice.example.com", "no-at", ""},
      {"@example.com", "empty-local", ""},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com",
       "local-too-long", "65 octets"},
      {"\"abc@example.com", "unclosed-quote", "quote at 1"},
      {".alice@example.com", "dot-misplaced", "dot at 1"},
      {"alice.@example.com", "dot-misplaced", "dot at 6"},
      {"al..ice@example.com", "dot-misplaced", "dot at 4"},
      {"a b@example.com", "bad-local-char", "U+0020 at 2"},
      {"a(comment)b@example.com", "bad-local-char", "U+0028 at 2"},
      {"euro€@example.com", "bad-local-char", "U+20AC at 5"},
      {"e—mail@example.com", "bad-local-char", "U+2014 at 2"},
      {"“alice”@example.com", "bad-local-char", "U+201C at 1"},
      {"\"a\"b@example.com", "bad-local-char", "U+0062 at 4"},
      {"a\"b@example.com", "bad-local-char", "U+0022 at 2"},
      {"alice@", "empty-domain", ""},
      {"alice@[1.2.3.4]", "address-literal", "IPv4"},
      {"alice@[IPv6:2001:db8::1]", "address-literal", "IPv6"},
      {"alice@[1.2.3.256]", "bad-literal", "not an IPv4 address"},
      {"alice@[IPv6:2001:db8:::1]", "bad-literal", "not an IPv6 address"},
      {"alice@[1.2.3.4", "bad-literal", "no closing bracket"},
      {"alice@example..com", "empty-label", ""},
      {"alice@.example.com", "empty-label", ""},
      {"alice@example.com.", "empty-label", "trailing dot"},
      {"a@" + std::string(64, 'b') + ".com", "label-too-long", ""},
      {"alice@-example.com", "domain-idna", "UIDNA_ERROR_LEADING_HYPHEN"},
      {"alice@example-.com", "domain-idna", "UIDNA_ERROR_TRAILING_HYPHEN"},
      {"alice@ab--cd.com", "domain-idna", "UIDNA_ERROR_HYPHEN_3_4"},
      {"alice@exa_mple.com", "domain-idna", "UIDNA_ERROR_DISALLOWED U+005F at 10"},
      {"alice@exa mple.com", "domain-idna", "UIDNA_ERROR_DISALLOWED U+0020 at 10"},
      {"alice@xn--zz.com", "domain-idna", "UIDNA_ERROR_PUNYCODE"},
      {"alice@a\u05D0.com", "domain-idna", "UIDNA_ERROR_BIDI"},
      {"a@a\u200Db.com", "invisible-char", "U+200D at 4"},
      {"alice@localhost", "one-label", ""},
      {"alice@127.0.0.1", "numeric-tld", "1"},
  };
  const AddressCheck check(CodePage::Utf8());
  for (const auto& c : cases) {
    const AddressVerdict verdict = check.Judge(c.entry);
    EXPECT_EQ(ReasonName(verdict.reason), c.reason) << c.entry;
    EXPECT_EQ(verdict.detail, c.detail) << c.entry;
  }
}

// ASCII entries skip ICU's look-ups: each ASCII byte, at either end and inside, gives the
// verdict it gives beside a non-ASCII letter, which takes ICU's way.
// The IPv6 literal follows the text forms of RFC 4291: eight groups of at most four hex
// digits, one "::" for a run of zero groups, a dotted quad in place of the last two.
TEST(AddressCheckTest, IPv6LiteralsFollowTheTextForms) {
  const AddressCheck check(CodePage::Utf8());
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"::", true},
      {"::1", true},
      {"1::", true},
      {"1:2:3:4:5:6:7:8", true},
      {"ABCD::ef", true},
      {"0000:0:0::0", true},
      {"::ffff:192.0.2.1", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1:2:3:4:5:6:7", false},
      {"1:2:3:4:5:6:7:8::", false},
      {"::1:2:3:4:5:6:7:8", false},
      {":1::", false},
      {"1:", false},
      {":", false},
      {"1::2::3", false},
      {"12345::", false},
      {"g::", false},
      {"::1%eth0", false},
      {"::1.2.3", false},
      {"::1.2.3.04", false},
      {"::256.1.1.1", false},
      {"::1.2.3.4.5", false},
      {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"1.2.3.4::", false},
  };
  for (const auto& c : cases) {
    const AddressVerdict v = check.Judge("a@[IPv6:" + std::string(c.text) + "]");
    // A well-formed literal is not kValid either: it has a reason of its own and a malformed one
    // gets another, so the reason is compared in both cases.
    EXPECT_EQ(v.reason, c.valid ? CheckReason::kAddressLiteral : CheckReason::kBadLiteral)
        << c.text << ": " << v.detail;
  }
}

TEST(AddressCheckTest, AsciiShortcutsAgreeWithIcu) {
  const AddressCheck check(CodePage::Utf8());
  for (unsigned b = 0; b < 0x80; ++b) {
    // Built by count, so that byte 0 gives a string of one NUL; through a C string it would be
    // empty and the byte untested.
    const std::string c(1, static_cast<char>(b));
    for (const auto& [ascii, wide] : {std::pair{c + "ab@x.com", c + "a\u00E9b@x.com"},
                                      std::pair{"a" + c + "b@x.com", "\u00E9a" + c + "b@x.com"},
                                      std::pair{"ab@x.com" + c, "a\u00E9b@x.com" + c}}) {
      // Only the reasons are compared, because the extra letter can move the positions in the
      // details: in the second pair the byte comes one character later.
      EXPECT_EQ(ReasonName(check.Judge(ascii).reason), ReasonName(check.Judge(wide).reason))
          << "byte " << b << " in " << ascii;
    }
  }
}

// The plain test is a shortcut: what it takes the full judgement takes, and it takes the
// everyday addresses.
TEST(AddressCheckTest, PlainTestTakesOnlyWhatTheFullJudgementTakes) {
  const AddressCheck check(CodePage::Utf8());
  // A fixed seed, and plain remainders instead of a library distribution, give the same entries on
  // each platform, so a failure can be repeated.
  std::mt19937 random(21);
  // Both sets mix ordinary characters with ones the plain test has to stop at. The dot stands
  // twice in the domain set, so 2 draws in 9 give one; without a dot there no entry is taken.
  const std::string_view local = "ab9-._ \"\x80@", domain = "ab9-..@_\x80";
  size_t taken = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string entry;
    for (size_t k = random() % 5; k > 0; --k) entry += local[random() % local.size()];
    entry += '@';
    for (size_t k = random() % 8; k > 0; --k) entry += domain[random() % domain.size()];
    if (!IsPlainValidAddress(entry)) continue;
    ++taken;
    EXPECT_EQ(ReasonName(check.JudgeFully(entry).reason), "valid") << entry;
  }
  // Without this the loop would also pass if the plain test refused all 200000 entries, as nothing
  // would then be compared.
  EXPECT_GT(taken, 100u);
  for (const char* plain : {"a@b.cd", "x.y+z@mail-1.example.com", "1@2.c3"}) {
    EXPECT_TRUE(IsPlainValidAddress(plain)) << plain;
  }
  for (const char* not_plain : {"a@b", "a@b.12", ".a@b.cd", "a.@b.cd", "a..b@c.de", "a@b@c.de",
                                "a@-b.cd", "a@b-.cd", "a@ab--c.de", "a@b..cd", "a@b.cd."}) {
    EXPECT_FALSE(IsPlainValidAddress(not_plain)) << not_plain;
  }
}

TEST(AddressCheckTest, JudgesTheBytesOfTheCodePage) {
  const CodePage gbk = CodePage::FromName("GBK");
  const AddressCheck check(gbk);
  EXPECT_EQ(check.Judge(gbk.FromUtf8("张三@例子.中国")).reason, CheckReason::kValid);
  EXPECT_EQ(check.Judge(gbk.FromUtf8("a@ｅｘａｍｐｌｅ。com")).reason, CheckReason::kValid);
  EXPECT_EQ(check.Judge(gbk.FromUtf8("张三@例子.中国\u3000")).reason, CheckReason::kBlankAround);
  // Two bytes each in GBK, three in UTF-8: the limit counts UTF-8 octets.
  const std::string local(22, 'x');
  std::string wide;
  // 22 of these are 44 bytes in GBK but 66 octets in UTF-8, over the 64 allowed; the 22 letters x
  // below pass, so it is not the number of characters that counts.
  for (int i = 0; i < 22; ++i) wide += "张";
  EXPECT_EQ(check.Judge(gbk.FromUtf8(wide + "@example.com")).reason, CheckReason::kLocalTooLong);
  EXPECT_EQ(check.Judge(local + "@example.com").reason, CheckReason::kValid);
  // 0x81 is a lead byte in GBK, and here no trail byte follows it.
  EXPECT_EQ(check.Judge("ab@example.com\x81").reason, CheckReason::kBadEncoding);
}

}  // namespace
}  // namespace tolvarix
